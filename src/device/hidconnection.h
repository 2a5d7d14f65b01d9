#pragma once

#include "device/hidlibrary.h"
#include "device/hidlog.h"

#include <cstdint>
#include <span>

namespace tesmarin::device {

// The keyboard's three HID collections.
enum class HidUnit
{
    Control,  // 64-byte command reports both ways, arrivals
    Consumer, // event codes the keyboard reports on its own
    Led,      // the 2-byte LED status
};

HidServUnitSelector selectorOf(HidUnit unit);
std::uint32_t tagOf(HidUnit unit);

// Receives what the HID library reports. Called on the library's thread: copy,
// signal, post; never wait for the keyboard here.
class LibraryEventListener
{
public:
    virtual ~LibraryEventListener() = default;
    // `count`: collections of the unit now present, 0 after a removal.
    virtual void onArrival(std::uint32_t tag, std::uint32_t count) = 0;
    virtual void onData(std::uint32_t tag, std::span<const std::uint8_t> bytes) = 0;
};

// The calls the program makes into the HID library, each with its selector,
// tag and check value, and the routing of the library's callback to one
// listener. One connection routes callbacks at a time (the callback of the
// contract carries no context); it is the one constructed last.
class HidConnection
{
public:
    // `library` must be bound and outlive the connection; `log` may be null.
    HidConnection(HidLibrary& library, HidLog* log);
    ~HidConnection();
    HidConnection(const HidConnection&) = delete;
    HidConnection& operator=(const HidConnection&) = delete;

    // Set before registering reads; null stops delivery.
    void setListener(LibraryEventListener* listener);
    // Cancels the reads this connection registered and stops routing callbacks.
    // When it returns, no callback runs into the listener any more.
    void close();

    // Keyboards present (control collection); 0 when none or on any failure.
    int deviceCount();
    // Hands one 64-byte report to the library for the control collection; > 0 when taken.
    int writeReport(std::span<const std::uint8_t> report);
    // Cancels `unitId` (0: nothing), then registers a standing read on the unit and
    // stores its new id in `unitId`. Returns the library's result.
    int registerRead(HidUnit unit, std::uint32_t& unitId);
    // Cancels `unitId`, then sends a short status report on the unit, storing the new id.
    int writeStatus(HidUnit unit, std::span<const std::uint8_t> bytes, std::uint32_t& unitId);
    int cancel(std::uint32_t unitId);

    // The callback given to every request.
    static std::int32_t onLibraryEvent(const HidServEvent* event);

private:
    void deliver(const HidServEvent& event);

    HidLibrary& m_library;
    HidLog* m_log;
    LibraryEventListener* m_listener = nullptr;
    std::uint32_t m_readIds[3] = {};
};

} // namespace tesmarin::device
