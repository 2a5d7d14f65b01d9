// A HID service library that is broken on purpose: FAKEHID_INCOMPLETE lacks
// the last entry, FAKEHID_INITFAILS refuses to start.

#include "hidserv/hidserv.h"

// Exports stub HID service entry points with C linkage and default visibility, so they keep their
// plain, unmangled names and stay visible in the shared library. Every function ignores its
// arguments and returns a fixed constant, and two build flags change what the library offers.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t Debug(int32_t)
{
    return 0;
}
EXPORT int32_t Init(int32_t)
{
#ifdef FAKEHID_INITFAILS
    // With the flag set, Init returns 0; the default build returns 1, as End does.
    return 0;
#else
    return 1;
#endif
}
EXPORT int32_t End(void)
{
    return 1;
}
EXPORT int32_t RequestGetDeviceCount(const HidServUnitSelector*, HidServCallback, uint32_t, uint32_t,
                                     uint32_t*)
{
    return 0;
}
EXPORT int32_t DeleteRequestFromUnitId(uint32_t)
{
    return 0;
}
EXPORT int32_t DeleteRequestFromHandle(HidServCallback)
{
    return 0;
}
EXPORT int32_t RequestWrite(const HidServUnitSelector*, HidServCallback, uint32_t, const uint8_t*, uint32_t,
                            uint32_t, uint32_t*)
{
    return 0;
}
EXPORT int32_t RequestWriteOne(const HidServUnitSelector*, HidServCallback, uint32_t, const uint8_t*,
                               uint32_t, uint32_t, uint32_t*)
{
    return 0;
}
EXPORT int32_t RequestStatusWrite(const HidServUnitSelector*, HidServCallback, uint32_t, const uint8_t*,
                                  uint32_t, uint32_t, uint32_t*)
{
    return 0;
}
EXPORT int32_t RequestStatusGet(const HidServUnitSelector*, HidServCallback, uint32_t, uint8_t*, uint32_t,
                                uint32_t, uint32_t*)
{
    return 0;
}
EXPORT int32_t RequestAsyncRead(const HidServUnitSelector*, HidServCallback, uint32_t, uint32_t, uint32_t*)
{
    // This one returns 1, unlike the other Request functions, which all return 0.
    return 1;
}
#ifndef FAKEHID_INCOMPLETE
// With FAKEHID_INCOMPLETE defined, the library exports no symbol by this name, while every other
// entry point remains.
EXPORT int32_t RequestStatusSetFeature(const HidServUnitSelector*, HidServCallback, uint32_t, const uint8_t*,
                                       uint32_t, uint32_t, uint32_t*)
{
    return 0;
}
#endif
