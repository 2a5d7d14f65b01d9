#pragma once

// Following the keyboard: its arrival and removal, and the events it reports
// on its own (G-key bank change, lighting change, on-board macro recording).

#include "device/commandset.h"
#include "device/keyboardlink.h"
#include "device/keymapcodec.h"
#include "device/serialworker.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tesmarin::device {

// Tray icon resources, and the special flag of showDeviceState.
inline constexpr int kTrayAbsent = 128;
inline constexpr int kTrayPresent = 141;
inline constexpr int kTrayRecording = 142;

// Event codes the keyboard reports on its consumer collection.
namespace consumercode {
inline constexpr std::uint16_t kBankToggle = 0x02FF;
inline constexpr std::uint16_t kLightingChanged = 0x0401;
inline constexpr std::uint16_t kRecordingOff = 0x1810;
inline constexpr std::uint16_t kRecordingOn = 0x1811;
} // namespace consumercode

// What device presence needs from the main window. The calls come from the
// attach worker or the event worker of DevicePresence (never the HID
// library's thread), except requestLightingRefresh, which comes from the
// library's thread and must only post.
class PresenceListener
{
public:
    virtual ~PresenceListener() = default;

    // The keyboard has been found and its default map and settings read (the
    // 'PROF' message): the window runs syncFromKeyboard and re-reads the
    // lighting. Synchronous: returns when the window is done.
    virtual void profileMessage() = 0;
    // The first arrival: open the window (the posted 'OPEN' message). Must not wait.
    virtual void postOpen() = 0;
    // The keyboard switched its G-key bank to `bank` (0 A, 1 B): the 'LED'
    // message, then the bank indicator and G captions. Synchronous.
    virtual void bankMessage(int bank) = 0;
    // ShowDeviceState: (0, 141) present, (0, 128) absent, (1, 0) recording on
    // the keyboard, (0, 0) back to the last present/absent icon.
    virtual void showDeviceState(int special, int icon) = 0;
    // Whether the window has handled its initialisation message; polled every 50 ms.
    virtual bool isInitialised() const = 0;
    // The keyboard went away.
    virtual void hideWindow() = 0;
    // The keyboard changed its lighting on its own: the window's timer 1051
    // re-reads the lighting. Called on the HID library's thread: post only.
    virtual void requestLightingRefresh() = 0;
    // The default key map could not be read on attach ("MAIN_DEFAULT_MATRIX_PROMPT").
    virtual void showDefaultMapFailure() = 0;
    // The process-wide auto-open-suppressed flag ("/Start", no keyboard at
    // start, the first attach): while set, arrivals do not open the window.
    virtual bool isAutoOpenSuppressed() const = 0;
    virtual void suppressAutoOpen() = 0;
};

enum class LibraryEventKind
{
    Arrival, // count: keyboards now present
    Data,
};

// Device presence. Attach procedures run on one attach worker, one at a time
// in arrival order, so their reads never interleave and the last known count
// moves in order. The keyboard's own events run on an event worker, also in
// arrival order, so "recording on" followed by "recording off" always ends
// with the present/absent icon. The HID library's thread only queues work.
// Destroy it while no library event can arrive any more (after the link's
// connection is closed); a listener call in progress is waited for.
class DevicePresence final : private LibraryEventListener
{
public:
    DevicePresence(KeyboardLink& link, DefaultKeyMap& defaults, PresenceListener& listener);
    ~DevicePresence() override;
    DevicePresence(const DevicePresence&) = delete;
    DevicePresence& operator=(const DevicePresence&) = delete;

    // Once, from the main window's initialisation, with the link open: sends
    // the LED status 05 02, registers the consumer read, routes the library's
    // events here, and queues the attach procedure with the present count.
    // With no keyboard present the window will not open by itself.
    void startDeviceLink();

    // An event of the HID library (its thread): arrivals on the control
    // collection queue an attach procedure; consumer codes are acted on.
    // Always returns 1.
    int onLibraryEvent(LibraryEventKind kind, std::uint32_t tag, std::uint32_t count,
                       std::span<const std::uint8_t> data = {});

    // The attach procedure for `count` keyboards (on the attach worker).
    void handleDeviceCount(int count);

    int lastKnownCount() const { return m_lastCount; }
    bool isOpenRequested() const { return m_openRequested; }
    LedStatus ledStatus() const;

    // Until the queued attach procedures and keyboard events have run (tests, exit).
    void waitIdle();

private:
    void onArrival(std::uint32_t tag, std::uint32_t count) override;
    void onData(std::uint32_t tag, std::span<const std::uint8_t> bytes) override;
    void onConsumerCode(std::uint16_t code);
    void toggleBank();

    KeyboardLink& m_link;
    DefaultKeyMap& m_defaults;
    PresenceListener& m_listener;
    std::atomic<int> m_lastCount{0};
    std::atomic<bool> m_openRequested{false};
    mutable std::mutex m_ledMutex;
    LedStatus m_ledStatus;
    std::atomic<bool> m_started{false};
    // Declared last: they stop (and finish their running job) before the rest goes.
    SerialWorker m_events;
    SerialWorker m_attach;
};

} // namespace tesmarin::device
