#include "platform/namedevents_os.h"

#include <fcntl.h>
#include <semaphore.h>

namespace tesmarin::platform::os {

void* openNamedEvent(const std::string& name)
{
    sem_t* semaphore = ::sem_open(("/" + name).c_str(), O_CREAT, 0600, 0);
    return semaphore == SEM_FAILED ? nullptr : semaphore;
}

// A semaphore's name outlives every process that has it open: remove it.
void closeNamedEvent(void* handle, const std::string& name)
{
    ::sem_close(static_cast<sem_t*>(handle));
    ::sem_unlink(("/" + name).c_str());
}

} // namespace tesmarin::platform::os
