#pragma once

// What each operating system does for one named event (namedevents_<os>.cpp).

#include <string>

namespace tesmarin::platform::os {

// Creates or opens the event; null when it cannot be had.
void* openNamedEvent(const std::string& name);
void closeNamedEvent(void* handle, const std::string& name);

} // namespace tesmarin::platform::os
