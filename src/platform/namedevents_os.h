#pragma once

// What each operating system does for one named event (namedevents_<os>.cpp).

#include <string>

namespace tesmarin::platform::os {

struct NamedEventHandle
{
    void* handle = nullptr; // null when the event cannot be had
    bool created = false;   // this process made the name (it did not exist before)
};

// Creates the event, or opens it when another process made it first.
NamedEventHandle openNamedEvent(const std::string& name);
// Closes the handle; `created`: this process made the name.
void closeNamedEvent(void* handle, const std::string& name, bool created);

} // namespace tesmarin::platform::os
