/* The HID service library: the contract between the program and the library
 * that talks to the keyboard's HID collections.
 *
 * The program binds the twelve entries below at run time, by these names, from
 * the library "HidServ" (real keyboards) or "HidServEmulated" (the emulated
 * keyboard). Both sides include this header; the check table is the one copy
 * they share. The header is plain C so that any HID back end can implement it.
 *
 * Threads: every entry may be called from any thread. Callbacks run on a thread
 * of the library, never inside the caller's entry call; a callback may call
 * RequestStatusWrite and DeleteRequestFromUnitId, but must not wait for a reply.
 * After End() returns, no callback runs any more.
 *
 * Results: > 0 success (or a count), 0 nothing done (no device, nothing
 * matched), HIDSERV_REFUSED for a call with a wrong check value or a bad
 * argument, which the library ignores.
 */
#ifndef TESMARIN_HIDSERV_H
#define TESMARIN_HIDSERV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HIDSERV_REFUSED (-1)

/* Vendor and product of the keyboard. */
#define HIDSERV_VENDOR_ID 0x0C45u
#define HIDSERV_PRODUCT_ID 0x7644u

/* Bits of the match mask: which selector fields a collection must match. */
#define HIDSERV_MATCH_VENDOR 0x1u
#define HIDSERV_MATCH_PRODUCT 0x2u
#define HIDSERV_MATCH_USAGE_PAGE 0x4u
#define HIDSERV_MATCH_USAGE 0x8u
#define HIDSERV_MATCH_ALL 0xFu

/* The three collections the program uses and the tags it registers them with. */
#define HIDSERV_CONTROL_USAGE_PAGE 0xFF1Cu
#define HIDSERV_CONTROL_USAGE 0x0092u
#define HIDSERV_CONSUMER_USAGE_PAGE 0x000Cu
#define HIDSERV_CONSUMER_USAGE 0x0001u
#define HIDSERV_LED_USAGE_PAGE 0x0008u
#define HIDSERV_LED_USAGE 0x0089u

#define HIDSERV_TAG_CONTROL 0x4354524Cu  /* 'CTRL' */
#define HIDSERV_TAG_CONSUMER 0x434F4E53u /* 'CONS' */
#define HIDSERV_TAG_LED 0x004C4544u      /* 'LED'  */

/* Size of a command report on the control collection, both ways. */
#define HIDSERV_CONTROL_REPORT_SIZE 64u

/* Names one HID collection. 16 bytes; the check value covers its fields in
 * this order, little-endian. */
typedef struct HidServUnitSelector
{
    uint32_t matchMask; /* HIDSERV_MATCH_* */
    uint16_t vendorId;
    uint16_t productId;
    uint16_t usagePage;
    uint16_t usage;
    uint32_t reserved; /* 0 */
} HidServUnitSelector;

#define HIDSERV_SELECTOR_SIZE 16u

/* Event kinds. */
#define HIDSERV_EVENT_ARRIVAL 0u /* count = collections now present (0 after a removal) */
#define HIDSERV_EVENT_DATA 1u    /* count = bytes delivered */

/* The report record a data event points to. Its pointer to the report bytes
 * sits at byte 28, which is not pointer-aligned on 64-bit systems, so the record
 * is plain bytes read and written through the two helpers below. */
#define HIDSERV_REPORT_RECORD_DATA_OFFSET 28u
typedef struct HidServReportRecord
{
    unsigned char bytes[HIDSERV_REPORT_RECORD_DATA_OFFSET + sizeof(void*)];
} HidServReportRecord;

/* The request a callback event belongs to. For data on the control collection
 * `data` holds the report bytes; for other collections they are reached through
 * `report`. Both point to storage that lives only during the callback. */
typedef struct HidServRequestRecord
{
    uint32_t tag;   /* offset 0: the tag given at registration */
    uint32_t count; /* offset 4: device count or byte count */
    union {
        const uint8_t* data; /* offset 8 */
        uint64_t dataSlot;   /* keeps `report` at offset 16 on 32-bit systems */
    };
    const HidServReportRecord* report; /* offset 16 */
} HidServRequestRecord;

typedef struct HidServEvent
{
    uint32_t kind;                       /* offset 0: HIDSERV_EVENT_* */
    uint32_t reserved;                   /* 0 */
    const HidServRequestRecord* request; /* offset 8 */
} HidServEvent;

/* The callback returns 1. */
typedef int32_t (*HidServCallback)(const HidServEvent* event);

/* The twelve entries, in the order the program binds them. */
typedef int32_t (*HidServDebugFn)(int32_t level);
typedef int32_t (*HidServInitFn)(int32_t flags);
typedef int32_t (*HidServEndFn)(void);
typedef int32_t (*HidServRequestGetDeviceCountFn)(const HidServUnitSelector* selector,
                                                  HidServCallback callback, uint32_t tag, uint32_t check,
                                                  uint32_t* unitId);
typedef int32_t (*HidServDeleteRequestFromUnitIdFn)(uint32_t unitId);
typedef int32_t (*HidServDeleteRequestFromHandleFn)(HidServCallback callback);
typedef int32_t (*HidServRequestWriteFn)(const HidServUnitSelector* selector, HidServCallback callback,
                                         uint32_t tag, const uint8_t* data, uint32_t length, uint32_t check,
                                         uint32_t* unitId);
typedef HidServRequestWriteFn HidServRequestWriteOneFn;
typedef HidServRequestWriteFn HidServRequestStatusWriteFn;
typedef int32_t (*HidServRequestStatusGetFn)(const HidServUnitSelector* selector, HidServCallback callback,
                                             uint32_t tag, uint8_t* buffer, uint32_t capacity, uint32_t check,
                                             uint32_t* unitId);
typedef int32_t (*HidServRequestAsyncReadFn)(const HidServUnitSelector* selector, HidServCallback callback,
                                             uint32_t tag, uint32_t check, uint32_t* unitId);
typedef HidServRequestWriteFn HidServRequestStatusSetFeatureFn;

/* What each entry does:
 * Debug(level)                 sets the library's diagnostic output (0 none); returns the previous level.
 * Init(flags)                  starts the library (flags 0); > 0 on success.
 * End()                        stops every request and the library's threads.
 * RequestGetDeviceCount        number of collections matching the selector (callback, tag, unitId unused).
 * DeleteRequestFromUnitId(id)  cancels a request; 0 when no such request exists (id 0 included).
 * DeleteRequestFromHandle(cb)  cancels every request registered with that callback; returns how many.
 * RequestWrite                 sends an output report to every matching collection; returns how many took it.
 * RequestWriteOne              sends an output report to the first matching collection; > 0 when taken.
 * RequestStatusWrite           sends a short status (output) report; > 0 when taken; *unitId names it.
 * RequestStatusGet             reads a feature report into buffer (buffer[0] = report id); bytes read.
 * RequestAsyncRead             standing read: every input report and every arrival or removal on the
 *                              selector's collections goes to the callback with the tag; *unitId names it.
 * RequestStatusSetFeature      sends a feature report; > 0 when taken.
 */
typedef struct HidServEntries
{
    HidServDebugFn Debug;
    HidServInitFn Init;
    HidServEndFn End;
    HidServRequestGetDeviceCountFn RequestGetDeviceCount;
    HidServDeleteRequestFromUnitIdFn DeleteRequestFromUnitId;
    HidServDeleteRequestFromHandleFn DeleteRequestFromHandle;
    HidServRequestWriteFn RequestWrite;
    HidServRequestWriteOneFn RequestWriteOne;
    HidServRequestStatusWriteFn RequestStatusWrite;
    HidServRequestStatusGetFn RequestStatusGet;
    HidServRequestAsyncReadFn RequestAsyncRead;
    HidServRequestStatusSetFeatureFn RequestStatusSetFeature;
} HidServEntries;

#define HIDSERV_ENTRY_COUNT 12

/* Check values. Every call that names a selector carries the sum of the table
 * entries of: the 16 selector bytes, the low 4 bytes of the callback address
 * (little-endian; 0 for none), the 4 tag bytes (little-endian) and the payload
 * bytes. The library refuses a call whose value does not match. */
static const uint8_t HidServCheckTable[256] = {
    0xA7, 0x9A, 0xDD, 0x10, 0x53, 0x96, 0xC9, 0x0C, 0x4F, 0x82, 0xC5, 0x38, 0x7B, 0xBE, 0xF1, 0x34,
    0x77, 0xAA, 0xED, 0x20, 0x63, 0xA6, 0x99, 0xDC, 0x1F, 0x52, 0x95, 0xC8, 0x0B, 0x4E, 0x81, 0xC4,
    0x07, 0x7A, 0xBD, 0xF0, 0x33, 0x76, 0xA9, 0xEC, 0x2F, 0x62, 0xA5, 0x98, 0xDB, 0x1E, 0x51, 0x94,
    0xD7, 0x0A, 0x4D, 0x80, 0xC3, 0x06, 0x79, 0xBC, 0xFF, 0x32, 0x75, 0xA8, 0xEB, 0x2E, 0x61, 0xA4,
    0xE7, 0xDA, 0x1D, 0x50, 0x93, 0xD6, 0x09, 0x4C, 0x8F, 0xC2, 0x05, 0x78, 0xBB, 0xFE, 0x31, 0x74,
    0xB7, 0xEA, 0x2D, 0x60, 0xA3, 0xE6, 0xD9, 0x1C, 0x5F, 0x92, 0xD5, 0x08, 0x4B, 0x8E, 0xC1, 0x04,
    0x47, 0xBA, 0xFD, 0x30, 0x73, 0xB6, 0xE9, 0x2C, 0x6F, 0xA2, 0xE5, 0xD8, 0x1B, 0x5E, 0x91, 0xD4,
    0x17, 0x4A, 0x8D, 0xC0, 0x03, 0x46, 0xB9, 0xFC, 0x3F, 0x72, 0xB5, 0xE8, 0x2B, 0x6E, 0xA1, 0xE4,
    0x27, 0x1A, 0x5D, 0x90, 0xD3, 0x16, 0x49, 0x8C, 0xCF, 0x02, 0x45, 0xB8, 0xFB, 0x3E, 0x71, 0xB4,
    0xF7, 0x2A, 0x6D, 0xA0, 0xE3, 0x26, 0x19, 0x5C, 0x9F, 0xD2, 0x15, 0x48, 0x8B, 0xCE, 0x01, 0x44,
    0x87, 0xFA, 0x3D, 0x70, 0xB3, 0xF6, 0x29, 0x6C, 0xAF, 0xE2, 0x25, 0x18, 0x5B, 0x9E, 0xD1, 0x14,
    0x57, 0x8A, 0xCD, 0x00, 0x43, 0x86, 0xF9, 0x3C, 0x7F, 0xB2, 0xF5, 0x28, 0x6B, 0xAE, 0xE1, 0x24,
    0x67, 0x5A, 0x9D, 0xD0, 0x13, 0x56, 0x89, 0xCC, 0x0F, 0x42, 0x85, 0xF8, 0x3B, 0x7E, 0xB1, 0xF4,
    0x37, 0x6A, 0xAD, 0xE0, 0x23, 0x66, 0x59, 0x9C, 0xDF, 0x12, 0x55, 0x88, 0xCB, 0x0E, 0x41, 0x84,
    0xC7, 0x3A, 0x7D, 0xB0, 0xF3, 0x36, 0x69, 0xAC, 0xEF, 0x22, 0x65, 0x58, 0x9B, 0xDE, 0x11, 0x54,
    0x97, 0xCA, 0x0D, 0x40, 0x83, 0xC6, 0x39, 0x7C, 0xBF, 0xF2, 0x35, 0x68, 0xAB, 0xEE, 0x21, 0x64,
};

static inline uint32_t hidservCheckBytes(uint32_t sum, const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        sum += HidServCheckTable[bytes[i]];
    return sum;
}

static inline uint32_t hidservCheckU32(uint32_t sum, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        sum += HidServCheckTable[(value >> (8 * i)) & 0xFFu];
    return sum;
}

static inline uint32_t hidservCheckU16(uint32_t sum, uint16_t value)
{
    return sum + HidServCheckTable[value & 0xFFu] + HidServCheckTable[(value >> 8) & 0xFFu];
}

static inline uint32_t hidservCheckValue(const HidServUnitSelector* selector, HidServCallback callback,
                                         uint32_t tag, const uint8_t* payload, size_t payloadLength)
{
    uint32_t sum = 0;
    sum = hidservCheckU32(sum, selector->matchMask);
    sum = hidservCheckU16(sum, selector->vendorId);
    sum = hidservCheckU16(sum, selector->productId);
    sum = hidservCheckU16(sum, selector->usagePage);
    sum = hidservCheckU16(sum, selector->usage);
    sum = hidservCheckU32(sum, selector->reserved);
    sum = hidservCheckU32(sum, (uint32_t)(uintptr_t)callback);
    sum = hidservCheckU32(sum, tag);
    if (payload)
        sum = hidservCheckBytes(sum, payload, payloadLength);
    return sum;
}

static inline const uint8_t* hidservReportRecordData(const HidServReportRecord* record)
{
    const uint8_t* data;
    const unsigned char* from = record->bytes + HIDSERV_REPORT_RECORD_DATA_OFFSET;
    unsigned char* to = (unsigned char*)&data;
    for (size_t i = 0; i < sizeof data; ++i)
        to[i] = from[i];
    return data;
}

static inline void hidservReportRecordSetData(HidServReportRecord* record, const uint8_t* data)
{
    const unsigned char* from = (const unsigned char*)&data;
    for (size_t i = 0; i < sizeof data; ++i)
        record->bytes[HIDSERV_REPORT_RECORD_DATA_OFFSET + i] = from[i];
}

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(HidServUnitSelector) == HIDSERV_SELECTOR_SIZE);
static_assert(offsetof(HidServEvent, kind) == 0);
static_assert(offsetof(HidServEvent, request) == 8);
static_assert(offsetof(HidServRequestRecord, tag) == 0);
static_assert(offsetof(HidServRequestRecord, count) == 4);
static_assert(offsetof(HidServRequestRecord, data) == 8);
static_assert(offsetof(HidServRequestRecord, report) == 16);
static_assert(sizeof(HidServEntries) == HIDSERV_ENTRY_COUNT * sizeof(void*));
#endif

#endif /* TESMARIN_HIDSERV_H */
