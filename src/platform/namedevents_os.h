#pragma once

// What each operating system does for one named event (namedevents_<os>.cpp).

#include <string>

namespace tesmarin::platform::os {

struct NamedEventHandle
{
    void* handle = nullptr; // null when the event cannot be had
    bool created = false;   // this process made the name (it did not exist before)
};

// The name the system knows the event by.
std::string systemName(const std::string& name);
// Creates the event; one that exists is opened, or with `replace` removed and made fresh.
NamedEventHandle openNamedEvent(const std::string& name, bool replace);
// Closes the handle; `created`: this process made the name.
void closeNamedEvent(void* handle, const std::string& name, bool created);

} // namespace tesmarin::platform::os
