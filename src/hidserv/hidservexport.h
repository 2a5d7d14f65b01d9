#pragma once

// Marks the entries a HID service library exports; everything else stays hidden.
#if defined(_WIN32)
#define HIDSERV_EXPORT extern "C" __declspec(dllexport)
#else
#define HIDSERV_EXPORT extern "C" __attribute__((visibility("default")))
#endif
