// The HidServEmulated library: the HID service contract served by the
// emulated keyboard, for running the programs without the hardware.

#include "emulator/emulatedservice.h"
#include "hidserv/hidservemulated.h"
#include "hidserv/hidservexport.h"

#include <cstring>
#include <memory>
#include <mutex>

using tesmarin::emulator::EmulatedKeyboard;
using tesmarin::emulator::EmulatedService;

namespace {

std::mutex g_mutex;
std::unique_ptr<EmulatedKeyboard> g_keyboard;
std::unique_ptr<EmulatedService> g_service;

// With g_mutex held.
void createService(std::unique_ptr<EmulatedKeyboard> keyboard)
{
    EmulatedService::makeCurrent(nullptr);
    g_service.reset();
    g_keyboard = std::move(keyboard);
    g_service = std::make_unique<EmulatedService>(*g_keyboard);
    EmulatedService::makeCurrent(g_service.get());
}

// A NUL-terminated copy cut to capacity.
void copyMessage(const std::string& message, char* error, uint32_t capacity)
{
    if (!error || capacity == 0)
        return;
    const std::size_t length = std::min<std::size_t>(message.size(), capacity - 1);
    std::memcpy(error, message.data(), length);
    error[length] = '\0';
}

const HidServEntries& served()
{
    static const HidServEntries entries = EmulatedService::entries();
    return entries;
}

} // namespace

HIDSERV_EXPORT int32_t HidServEmulatedOpen(const char* stateFile, char* error, uint32_t capacity)
{
    std::lock_guard lock(g_mutex);
    auto keyboard = std::make_unique<EmulatedKeyboard>();
    std::string message;
    if (stateFile && *stateFile && !keyboard->useStateFile(stateFile, message)) {
        copyMessage(message, error, capacity);
        return 0;
    }
    createService(std::move(keyboard));
    return 1;
}

HIDSERV_EXPORT int32_t HidServEmulatedSaveError(char* error, uint32_t capacity)
{
    std::lock_guard lock(g_mutex);
    const std::string message = g_keyboard ? g_keyboard->saveError() : std::string();
    copyMessage(message, error, capacity);
    return message.empty() ? 1 : 0;
}

HIDSERV_EXPORT int32_t Debug(int32_t level)
{
    return served().Debug(level);
}

HIDSERV_EXPORT int32_t Init(int32_t flags)
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_service)
            createService(std::make_unique<EmulatedKeyboard>());
    }
    return served().Init(flags);
}

HIDSERV_EXPORT int32_t End(void)
{
    {
        std::lock_guard lock(g_mutex);
        if (g_keyboard)
            g_keyboard->commit();
    }
    return served().End();
}

HIDSERV_EXPORT int32_t RequestGetDeviceCount(const HidServUnitSelector* selector, HidServCallback callback,
                                             uint32_t tag, uint32_t check, uint32_t* unitId)
{
    return served().RequestGetDeviceCount(selector, callback, tag, check, unitId);
}

HIDSERV_EXPORT int32_t DeleteRequestFromUnitId(uint32_t unitId)
{
    return served().DeleteRequestFromUnitId(unitId);
}

HIDSERV_EXPORT int32_t DeleteRequestFromHandle(HidServCallback callback)
{
    return served().DeleteRequestFromHandle(callback);
}

HIDSERV_EXPORT int32_t RequestWrite(const HidServUnitSelector* selector, HidServCallback callback,
                                    uint32_t tag, const uint8_t* data, uint32_t length, uint32_t check,
                                    uint32_t* unitId)
{
    return served().RequestWrite(selector, callback, tag, data, length, check, unitId);
}

HIDSERV_EXPORT int32_t RequestWriteOne(const HidServUnitSelector* selector, HidServCallback callback,
                                       uint32_t tag, const uint8_t* data, uint32_t length, uint32_t check,
                                       uint32_t* unitId)
{
    return served().RequestWriteOne(selector, callback, tag, data, length, check, unitId);
}

HIDSERV_EXPORT int32_t RequestStatusWrite(const HidServUnitSelector* selector, HidServCallback callback,
                                          uint32_t tag, const uint8_t* data, uint32_t length, uint32_t check,
                                          uint32_t* unitId)
{
    return served().RequestStatusWrite(selector, callback, tag, data, length, check, unitId);
}

HIDSERV_EXPORT int32_t RequestStatusGet(const HidServUnitSelector* selector, HidServCallback callback,
                                        uint32_t tag, uint8_t* buffer, uint32_t capacity, uint32_t check,
                                        uint32_t* unitId)
{
    return served().RequestStatusGet(selector, callback, tag, buffer, capacity, check, unitId);
}

HIDSERV_EXPORT int32_t RequestAsyncRead(const HidServUnitSelector* selector, HidServCallback callback,
                                        uint32_t tag, uint32_t check, uint32_t* unitId)
{
    return served().RequestAsyncRead(selector, callback, tag, check, unitId);
}

HIDSERV_EXPORT int32_t RequestStatusSetFeature(const HidServUnitSelector* selector, HidServCallback callback,
                                               uint32_t tag, const uint8_t* data, uint32_t length,
                                               uint32_t check, uint32_t* unitId)
{
    return served().RequestStatusSetFeature(selector, callback, tag, data, length, check, unitId);
}
