#pragma once

#include "emulator/emulatedkeyboard.h"
#include "hidserv/hidserv.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace tesmarin::emulator {

// Faults the emulated keyboard and its wire can be told to show. Counts are
// used up one report at a time.
struct FaultPlan
{
    std::chrono::microseconds latency{0}; // per report, each way
    int rejectedSends = 0;                // the library refuses the next N reports outright
    int refusals = 0; // the next N requests are refused with refusalStatus, memory untouched
    std::uint8_t refusalStatus = device::CommandReport::kStatusUnknownCommand;
    std::uint8_t refusedCommand = 0; // refusals hit only this command; 0: any
    int droppedReplies = 0;          // the next N requests are carried out but their replies are lost
    int foreignReplies = 0;          // the next N replies carry another command than their request
    int unplugAfterReports = -1;     // the keyboard is pulled out once this many more reports were handled
    // Refusals, dropped and foreign replies start once this many more reports
    // were handled, so they can hit a chosen piece of a transfer.
    int faultsAfterReports = 0;
};

// The HID service contract served by an emulated keyboard: the three
// collections of one keyboard, standing reads, arrival and removal events,
// command reports answered on a thread of the service (the library thread),
// the LED status, and consumer event codes injected by the caller.
//
// The plain entry functions of the contract (entries()) serve the service made
// current with makeCurrent(); the HidServEmulated library and tests that link
// the emulator into the program use them.
class EmulatedService
{
public:
    // Where reports are answered and events delivered: on the service's own
    // thread, as a HID library does; or at once on the thread that hands
    // them in (inside the write), for fuzz targets that want no thread hops.
    enum class Delivery
    {
        OnServiceThread,
        OnCallersThread,
    };

    explicit EmulatedService(EmulatedKeyboard& keyboard, Delivery delivery = Delivery::OnServiceThread);
    ~EmulatedService();
    EmulatedService(const EmulatedService&) = delete;
    EmulatedService& operator=(const EmulatedService&) = delete;

    // The twelve entries of the contract, serving the current service.
    static HidServEntries entries();
    // Serves `service` through entries() from now on; nullptr for none.
    static void makeCurrent(EmulatedService* service);

    EmulatedKeyboard& keyboard() { return m_keyboard; }

    void setFaults(const FaultPlan& plan);
    FaultPlan faults() const; // what is left of the plan

    bool isPlugged() const;
    void plug();   // arrival events with count 1; a keyboard in boot mode leaves it
    void unplug(); // arrival events with count 0
    // The updater finished: the keyboard leaves boot mode and arrives again.
    void leaveBootMode();
    // A 16-bit event code on the consumer collection (0x02FF bank key, 0x0401
    // lighting change, 0x1810/0x1811 recording off/on).
    void injectConsumerEvent(std::uint16_t code);
    // Until every report and event handed in so far has been delivered.
    void waitIdle();
    // Time the answered reports spent between being handed in and their reply
    // being delivered (the wire delay and the emulator's own work), summed
    // since the last call. Benchmarks subtract it to see the program's share.
    std::chrono::nanoseconds takeWireTime();

    // The contract's entries, served by this instance.
    std::int32_t debug(std::int32_t level);
    std::int32_t init(std::int32_t flags);
    std::int32_t end();
    std::int32_t requestGetDeviceCount(const HidServUnitSelector* selector, HidServCallback callback,
                                       std::uint32_t tag, std::uint32_t check, std::uint32_t* unitId);
    std::int32_t deleteRequestFromUnitId(std::uint32_t unitId);
    std::int32_t deleteRequestFromHandle(HidServCallback callback);
    std::int32_t requestWrite(const HidServUnitSelector* selector, HidServCallback callback,
                              std::uint32_t tag, const std::uint8_t* data, std::uint32_t length,
                              std::uint32_t check, std::uint32_t* unitId);
    std::int32_t requestStatusWrite(const HidServUnitSelector* selector, HidServCallback callback,
                                    std::uint32_t tag, const std::uint8_t* data, std::uint32_t length,
                                    std::uint32_t check, std::uint32_t* unitId);
    std::int32_t requestStatusGet(const HidServUnitSelector* selector, HidServCallback callback,
                                  std::uint32_t tag, std::uint8_t* buffer, std::uint32_t capacity,
                                  std::uint32_t check, std::uint32_t* unitId);
    std::int32_t requestAsyncRead(const HidServUnitSelector* selector, HidServCallback callback,
                                  std::uint32_t tag, std::uint32_t check, std::uint32_t* unitId);
    std::int32_t requestStatusSetFeature(const HidServUnitSelector* selector, HidServCallback callback,
                                         std::uint32_t tag, const std::uint8_t* data, std::uint32_t length,
                                         std::uint32_t check, std::uint32_t* unitId);

private:
    using Clock = std::chrono::steady_clock;

    struct Task
    {
        enum class Kind
        {
            Report,
            Arrival,
            Consumer,
        } kind;
        device::CommandReport::Bytes bytes{};
        Clock::time_point handedAt{};
        std::uint16_t code = 0;
        unsigned present = 0; // arrivals: the collections present when it happened
    };

    struct Registration
    {
        unsigned units; // bit per collection
        HidServCallback callback;
        std::uint32_t tag;
    };

    void run();
    void handleReport(const Task& task);
    void deliverArrival(unsigned present);
    enum class Presence
    {
        Required, // nothing is delivered from a collection that is not present
        Leaving,  // the reply to the report after which the keyboard is pulled out
    };
    void deliverData(unsigned unitBit, std::span<const std::uint8_t> bytes,
                     Presence presence = Presence::Required);
    void enqueue(Task task);
    void enqueueLocked(const Task& task); // with m_mutex held
    void runTask(const Task& task);
    // Delivery::OnCallersThread: runs the tasks handed in, on this thread.
    void runPending();
    Task arrivalTask() const;                    // with m_mutex held
    unsigned presentUnits(unsigned units) const; // with m_mutex held
    std::uint32_t nextUnitId();                  // with m_mutex held
    // Whether the selector names one of `units` that is present; if so the
    // request gets an id in *unitId.
    bool admit(const HidServUnitSelector& selector, unsigned units, std::uint32_t* unitId);

    EmulatedKeyboard& m_keyboard;
    const Delivery m_delivery;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_running = false;      // between init() and end()
    bool m_runningTasks = false; // runPending() is at work further up this thread's stack
    std::thread m_thread;
    std::map<std::uint32_t, Registration> m_registrations;
    std::uint32_t m_lastUnitId = 0;
    bool m_plugged = true;
    FaultPlan m_faults;
    std::int32_t m_debugLevel = 0;
    std::chrono::nanoseconds m_wireTime{0};
};

} // namespace tesmarin::emulator
