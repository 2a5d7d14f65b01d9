// The HidServEmulated library: the HID service contract served by the
// emulated keyboard, for running the programs without the hardware.

#include "emulator/emulatedservice.h"
#include "emulator/keyboardactions.h"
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
// Declared last, so it stops before the service it acts on goes.
std::unique_ptr<tesmarin::emulator::ActionWatch> g_actions;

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

} // namespace

HIDSERV_EXPORT int32_t HidServEmulatedOpen(const char* stateFile, char* error, uint32_t capacity)
{
    // Stopped before g_mutex is taken: the watch takes it to act.
    g_actions.reset();
    std::lock_guard lock(g_mutex);
    auto keyboard = std::make_unique<EmulatedKeyboard>();
    std::string message;
    if (stateFile && *stateFile && !keyboard->useStateFile(stateFile, message)) {
        copyMessage(message, error, capacity);
        return 0;
    }
    createService(std::move(keyboard));
    // Other processes (tesmarinctl's emulator commands) may unplug it or
    // press its keys through the state file's mailbox.
    if (stateFile && *stateFile)
        g_actions = std::make_unique<tesmarin::emulator::ActionWatch>(
            stateFile, [](tesmarin::emulator::KeyboardAction action) {
                std::lock_guard lock(g_mutex);
                if (g_service)
                    tesmarin::emulator::performAction(*g_service, action);
            });
    return 1;
}

HIDSERV_EXPORT int32_t HidServEmulatedSaveError(char* error, uint32_t capacity)
{
    std::lock_guard lock(g_mutex);
    const std::string message = g_keyboard ? g_keyboard->saveError() : std::string();
    copyMessage(message, error, capacity);
    return message.empty() ? 1 : 0;
}

// The emulated keyboard's entries, with the library's own start and end: Init
// creates a keyboard when HidServEmulatedOpen was not called, End commits its
// memory to the state file.
const HidServEntries& hidservLibraryEntries()
{
    static const HidServEntries entries = [] {
        HidServEntries e = EmulatedService::entries();
        e.Init = [](int32_t flags) {
            {
                std::lock_guard lock(g_mutex);
                if (!g_service)
                    createService(std::make_unique<EmulatedKeyboard>());
            }
            return EmulatedService::entries().Init(flags);
        };
        e.End = [] {
            {
                std::lock_guard lock(g_mutex);
                if (g_keyboard)
                    g_keyboard->commit();
            }
            return EmulatedService::entries().End();
        };
        return e;
    }();
    return entries;
}
