/*
 * Tracks the keyboard's arrival and removal and acts on codes the keyboard sends by itself. The
 * library callbacks onArrival and onData both lead into onLibraryEvent on the HID library's
 * thread, which only queues work. Control-collection arrivals become handleDeviceCount jobs on the
 * attach worker, and consumer codes become jobs on the event worker. startDeviceLink must run once
 * before anything else: it resets the LED status, subscribes to the library and queues the first
 * attach. The LED status is shared by these threads under m_ledMutex.
 */
#include "device/presence.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace tesmarin::device {

namespace {

constexpr auto kInitialisedPoll = std::chrono::milliseconds(50);

} // namespace

DevicePresence::DevicePresence(KeyboardLink& link, DefaultKeyMap& defaults, PresenceListener& listener)
    : m_link(link), m_defaults(defaults), m_listener(listener)
{
}

DevicePresence::~DevicePresence()
{
    if (m_started)
        m_link.setEventListener(nullptr);
}

void DevicePresence::startDeviceLink()
{
    // exchange makes every call after the first return at once; a closed link still marks the
    // object as started.
    if (m_started.exchange(true) || !m_link.isOpen())
        return;
    {
        std::lock_guard lock(m_ledMutex);
        m_ledStatus = LedStatus{};
        m_link.commands().writeLedStatus(m_ledStatus);
    }
    m_link.setEventListener(this);
    m_link.registerConsumerRead();
    const int count = m_link.connection().deviceCount();
    // With no keyboard at start, the open is counted as already requested and auto-open is
    // suppressed, so handleDeviceCount skips its open branch when a keyboard arrives later.
    if (count == 0) {
        m_openRequested = true;
        m_listener.suppressAutoOpen();
    }
    // The count is captured by value, and the attach procedure runs later on the attach worker, so
    // this call returns without reading the keyboard.
    m_attach.post([this, count] { handleDeviceCount(count); });
}

int DevicePresence::onLibraryEvent(LibraryEventKind kind, std::uint32_t tag, std::uint32_t count,
                                   std::span<const std::uint8_t> data)
{
    if (kind == LibraryEventKind::Arrival) {
        if (tag == HIDSERV_TAG_CONTROL) {
            // Clamps the unsigned count so a huge value cannot wrap to a negative int; a count of
            // 2 passes through as 2.
            const int present = int(std::min<std::uint32_t>(count, std::numeric_limits<int>::max()));
            m_attach.post([this, present] { handleDeviceCount(present); });
        }
        // Arrivals on any other tag are ignored.
        return 1;
    }
    // The code is the first two bytes read little-endian: bytes FF 02 give 0x02FF, the bank
    // toggle. Shorter data is dropped.
    if (tag == HIDSERV_TAG_CONSUMER && data.size() >= 2)
        onConsumerCode(model::loadLe16(data.data()));
    return 1;
}

void DevicePresence::onArrival(std::uint32_t tag, std::uint32_t count)
{
    onLibraryEvent(LibraryEventKind::Arrival, tag, count);
}

void DevicePresence::onData(std::uint32_t tag, std::span<const std::uint8_t> bytes)
{
    onLibraryEvent(LibraryEventKind::Data, tag, std::uint32_t(bytes.size()), bytes);
}

void DevicePresence::onConsumerCode(std::uint16_t code)
{
    switch (code) {
    case consumercode::kBankToggle:
        // Posted so that the LED write and the synchronous bankMessage never run on the library's
        // thread.
        m_events.post([this] { toggleBank(); });
        break;
    case consumercode::kLightingChanged:
        // Runs directly on the library's thread, so the listener may only post from here.
        m_listener.requestLightingRefresh();
        break;
    case consumercode::kRecordingOn:
        // Both recording codes go through the same worker, so "on" followed by "off" shows the
        // icons in that order.
        m_events.post([this] { m_listener.showDeviceState(1, 0); });
        break;
    case consumercode::kRecordingOff:
        m_events.post([this] { m_listener.showDeviceState(0, 0); });
        break;
    default:
        break; // 0x1801-0x1804 and everything else
    }
}

void DevicePresence::toggleBank()
{
    int bank = 0;
    {
        // The toggle, the read-back and the write happen under one lock, so ledStatus() never sees
        // a half-done change. bankMessage is called only after the lock is released.
        std::lock_guard lock(m_ledMutex);
        m_ledStatus.toggleBank();
        bank = m_ledStatus.bank();
        m_link.commands().writeLedStatus(m_ledStatus);
    }
    m_listener.bankMessage(bank);
}

LedStatus DevicePresence::ledStatus() const
{
    std::lock_guard lock(m_ledMutex);
    return m_ledStatus;
}

void DevicePresence::handleDeviceCount(int count)
{
    const int last = m_lastCount;
    // A repeated count does nothing. Because m_lastCount starts at 0, a first count of 0 also
    // returns here without showing any icon.
    if (count == last)
        return;
    CommandSet& commands = m_link.commands();
    if (count > 0) {
        KeyMap map{};
        // A failed default-map read only shows a message; the settings read and profileMessage
        // still go ahead.
        if (commands.readDefaultKeyMap(map) == CommandOk)
            m_defaults.replace(map);
        else
            m_listener.showDefaultMapFailure();
        SettingsBlock settings{};
        if (commands.readSettings(settings) == CommandOk)
            commands.setMacroCapacity(CommandSet::macroCapacityOf(settings));
        m_listener.profileMessage();
    } else if (last != 0) {
        commands.forgetActiveProfile();
        m_listener.hideWindow();
    }
    // Waits in 50 ms steps for the window. When the worker is stopping it returns before the icon
    // or m_lastCount change.
    while (!m_listener.isInitialised()) {
        if (m_attach.isStopping())
            return;
        std::this_thread::sleep_for(kInitialisedPoll);
    }
    m_listener.showDeviceState(0, count > 0 ? kTrayPresent : kTrayAbsent);
    m_lastCount = count;
    // Only the first attach that gets this far may open the window, and only with a keyboard
    // present. After it, the flags keep every later arrival from opening it.
    if (!m_openRequested) {
        if (count > 0 && !m_listener.isAutoOpenSuppressed())
            m_listener.postOpen();
        m_openRequested = true;
        m_listener.suppressAutoOpen();
    }
}

void DevicePresence::waitIdle()
{
    // Waits for the attach queue and then the event queue. A job posted to a queue after its wait
    // has returned is not waited for.
    m_attach.waitIdle();
    m_events.waitIdle();
}

} // namespace tesmarin::device
