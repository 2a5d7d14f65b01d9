/* The extra entry of the emulated HID service library ("HidServEmulated").
 *
 * HidServEmulatedOpen(stateFile, error, capacity) is called once before Init:
 * it creates the emulated keyboard, loading its memory from the state file when
 * one is named (a file that does not exist yet starts from the keyboard's
 * defaults and is created by the first write). Returns > 0 on success;
 * otherwise writes a message into `error` (NUL-terminated, cut to capacity).
 * stateFile may be NULL or empty: the memory then lives only in the process.
 * A state file another process uses is refused (the message names it); the
 * library holds the file's lock until the process ends.
 *
 * HidServEmulatedSaveError(error, capacity) tells whether the state file holds
 * the keyboard's memory: returns 1 when it does (or there is no state file),
 * otherwise 0 with the reason of the last failed save in `error`. A program
 * calls it after its writes, so that a write the file did not take is not
 * reported as done.
 */
#ifndef TESMARIN_HIDSERVEMULATED_H
#define TESMARIN_HIDSERVEMULATED_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HIDSERV_EMULATED_OPEN_ENTRY "HidServEmulatedOpen"
typedef int32_t (*HidServEmulatedOpenFn)(const char* stateFile, char* error, uint32_t capacity);
#define HIDSERV_EMULATED_SAVE_ERROR_ENTRY "HidServEmulatedSaveError"
typedef int32_t (*HidServEmulatedSaveErrorFn)(char* error, uint32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* TESMARIN_HIDSERVEMULATED_H */
