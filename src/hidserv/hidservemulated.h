/* The extra entry of the emulated HID service library ("HidServEmulated").
 *
 * HidServEmulatedOpen(stateFile, error, capacity) is called once before Init:
 * it creates the emulated keyboard, loading its memory from the state file when
 * one is named (a file that does not exist yet starts from the keyboard's
 * defaults and is created by the first write). Returns > 0 on success;
 * otherwise writes a message into `error` (NUL-terminated, cut to capacity).
 * stateFile may be NULL or empty: the memory then lives only in the process.
 */
#ifndef TESMARIN_HIDSERVEMULATED_H
#define TESMARIN_HIDSERVEMULATED_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HIDSERV_EMULATED_OPEN_ENTRY "HidServEmulatedOpen"
typedef int32_t (*HidServEmulatedOpenFn)(const char* stateFile, char* error, uint32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* TESMARIN_HIDSERVEMULATED_H */
