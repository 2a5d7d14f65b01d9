// The twelve exported entries of a HID service library, written once for
// both libraries: each forwards to the library's own table of entries.

#include "hidserv/hidservexport.h"

// Each export looks up hidservLibraryEntries() on every call and forwards its arguments unchanged.
// The program binds these by name, so the exported name, its signature and the matching
// HidServEntries member must stay in step.
HIDSERV_EXPORT int32_t Debug(int32_t level)
{
    return hidservLibraryEntries().Debug(level);
}

// Returns what the library's own Init returns, > 0 when it started; the program passes flags 0.
HIDSERV_EXPORT int32_t Init(int32_t flags)
{
    return hidservLibraryEntries().Init(flags);
}

// After this returns no callback runs any more, so a caller may release what its callbacks use
// once it returns.
HIDSERV_EXPORT int32_t End(void)
{
    return hidservLibraryEntries().End();
}

// The check value passes through untouched: the library compares it with hidservCheckValue over
// selector, callback address and tag, and answers HIDSERV_REFUSED on a mismatch.
HIDSERV_EXPORT int32_t RequestGetDeviceCount(const HidServUnitSelector* selector, HidServCallback callback,
                                             uint32_t tag, uint32_t check, uint32_t* unitId)
{
    return hidservLibraryEntries().RequestGetDeviceCount(selector, callback, tag, check, unitId);
}

// Returns 0 for an id no request has, 0 included, so cancelling a unit id that was never set is
// harmless.
HIDSERV_EXPORT int32_t DeleteRequestFromUnitId(uint32_t unitId)
{
    return hidservLibraryEntries().DeleteRequestFromUnitId(unitId);
}

HIDSERV_EXPORT int32_t DeleteRequestFromHandle(HidServCallback callback)
{
    return hidservLibraryEntries().DeleteRequestFromHandle(callback);
}

// For writes the check value also covers the length payload bytes; the result counts the matching
// collections that took the report.
HIDSERV_EXPORT int32_t RequestWrite(const HidServUnitSelector* selector, HidServCallback callback,
                                    uint32_t tag, const uint8_t* data, uint32_t length, uint32_t check,
                                    uint32_t* unitId)
{
    return hidservLibraryEntries().RequestWrite(selector, callback, tag, data, length, check, unitId);
}

HIDSERV_EXPORT int32_t RequestWriteOne(const HidServUnitSelector* selector, HidServCallback callback,
                                       uint32_t tag, const uint8_t* data, uint32_t length, uint32_t check,
                                       uint32_t* unitId)
{
    return hidservLibraryEntries().RequestWriteOne(selector, callback, tag, data, length, check, unitId);
}

// Callbacks may call this, but must not wait for its reply.
HIDSERV_EXPORT int32_t RequestStatusWrite(const HidServUnitSelector* selector, HidServCallback callback,
                                          uint32_t tag, const uint8_t* data, uint32_t length, uint32_t check,
                                          uint32_t* unitId)
{
    return hidservLibraryEntries().RequestStatusWrite(selector, callback, tag, data, length, check, unitId);
}

// On success buffer[0] holds the report id and the result is the number of bytes read.
HIDSERV_EXPORT int32_t RequestStatusGet(const HidServUnitSelector* selector, HidServCallback callback,
                                        uint32_t tag, uint8_t* buffer, uint32_t capacity, uint32_t check,
                                        uint32_t* unitId)
{
    return hidservLibraryEntries().RequestStatusGet(selector, callback, tag, buffer, capacity, check, unitId);
}

// The standing read lasts until it is cancelled through the id written to *unitId or through its
// callback.
HIDSERV_EXPORT int32_t RequestAsyncRead(const HidServUnitSelector* selector, HidServCallback callback,
                                        uint32_t tag, uint32_t check, uint32_t* unitId)
{
    return hidservLibraryEntries().RequestAsyncRead(selector, callback, tag, check, unitId);
}

HIDSERV_EXPORT int32_t RequestStatusSetFeature(const HidServUnitSelector* selector, HidServCallback callback,
                                               uint32_t tag, const uint8_t* data, uint32_t length,
                                               uint32_t check, uint32_t* unitId)
{
    return hidservLibraryEntries().RequestStatusSetFeature(selector, callback, tag, data, length, check,
                                                           unitId);
}
