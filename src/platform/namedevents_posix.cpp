#include "platform/namedevents_os.h"

#include <cerrno>
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

namespace tesmarin::platform::os {

// Semaphore names are the machine's: the user id keeps each user's apart, as
// a Windows session keeps its own.
std::string systemName(const std::string& name)
{
    return "/" + name + "_" + std::to_string(::getuid());
}

// Exclusively first, so that this process knows whether the name is its own.
NamedEventHandle openNamedEvent(const std::string& name, bool replace)
{
    const std::string semaphoreName = systemName(name);
    sem_t* semaphore = ::sem_open(semaphoreName.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (semaphore == SEM_FAILED && errno == EEXIST && replace && ::sem_unlink(semaphoreName.c_str()) == 0)
        semaphore = ::sem_open(semaphoreName.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (semaphore != SEM_FAILED)
        return {semaphore, true};
    if (errno != EEXIST)
        return {};
    semaphore = ::sem_open(semaphoreName.c_str(), 0);
    if (semaphore == SEM_FAILED)
        return {};
    return {semaphore, false};
}

// A semaphore's name outlives every process that has it open, so the process
// that made it removes it. One that only opened a name made by another
// instance (a second start under another file name, another login of the
// same user) leaves it: removing it would take it from under its maker.
void closeNamedEvent(void* handle, const std::string& name, bool created)
{
    ::sem_close(static_cast<sem_t*>(handle));
    if (created)
        ::sem_unlink(systemName(name).c_str());
}

} // namespace tesmarin::platform::os
