#pragma once

#include "hidserv/hidserv.h"

// Marks the entries a HID service library exports; everything else stays hidden.
#if defined(_WIN32)
#define HIDSERV_EXPORT extern "C" __declspec(dllexport)
#else
#define HIDSERV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The library's own entries. Each HID service library defines it; the
// exported entries of the contract (hidservexports.cpp, built into each
// library) forward to it.
const HidServEntries& hidservLibraryEntries();
