/*
 * Builds the events' names and keeps one handle per number in slot number-1, with a flag telling
 * whether this process made that name. create() fills only empty slots, so calling it again
 * retries the ones that failed. close() passes each handle and its flag to the OS layer, which
 * removes only names this process made.
 */
#include "platform/namedevents.h"

#include "platform/namedevents_os.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tesmarin::platform {

std::string namedEventName(int number, std::string_view prefix)
{
    char digits[16];
    // The "%02d" format pads to two digits: 7 gives "07" and 123 gives "123", so the name ends in
    // prefix + "Main_07".
    std::snprintf(digits, sizeof digits, "%02d", number);
    std::string name(prefix);
    name += "Main_";
    name += digits;
    return name;
}

std::string namedEventSystemName(int number, std::string_view prefix)
{
    return os::systemName(namedEventName(number, prefix));
}

NamedEvents::NamedEvents(std::string prefix, ExistingEvents existing)
    : m_prefix(std::move(prefix)), m_existing(existing)
{
}

NamedEvents::~NamedEvents()
{
    close();
}

void NamedEvents::create()
{
    for (int number = 1; number <= kNamedEventCount; ++number) {
        void*& handle = m_handles[number - 1];
        if (handle)
            continue;
        // With Replace, a name found to exist is removed and made afresh, so it counts as created.
        const os::NamedEventHandle opened =
            os::openNamedEvent(namedEventName(number, m_prefix), m_existing == ExistingEvents::Replace);
        handle = opened.handle;
        m_created[number - 1] = opened.created;
    }
}

void NamedEvents::close()
{
    for (int number = 1; number <= kNamedEventCount; ++number) {
        void*& handle = m_handles[number - 1];
        if (handle)
            os::closeNamedEvent(handle, namedEventName(number, m_prefix), m_created[number - 1]);
        // Every slot is cleared, null or not, so close() can run twice; the destructor relies on
        // this after an explicit close().
        handle = nullptr;
        m_created[number - 1] = false;
    }
}

bool NamedEvents::isOpen(int number) const
{
    // A number outside 1..208 gives false instead of indexing past the array.
    return number >= 1 && number <= kNamedEventCount && m_handles[number - 1] != nullptr;
}

bool NamedEvents::isOwnName(int number) const
{
    return isOpen(number) && m_created[number - 1];
}

int NamedEvents::openCount() const
{
    return int(std::count_if(m_handles.begin(), m_handles.end(), [](void* h) { return h != nullptr; }));
}

} // namespace tesmarin::platform
