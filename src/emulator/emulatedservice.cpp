/*
 * Serves the HID service contract on top of one EmulatedKeyboard, modelled as three collections:
 * control, consumer and LED. Static entries forward to the service published through makeCurrent.
 * Host writes become queued tasks, which run on the service's own thread (run) or on the caller's
 * thread (runPending), according to Delivery. Replies, arrivals and consumer codes reach the
 * callbacks registered by requestAsyncRead, filtered by collection bit, and a FaultPlan counts
 * down to refuse, drop, redirect, delay or unplug. m_mutex guards the service's state, and
 * callbacks are always called with it released. init must come before any task, because
 * enqueueLocked drops tasks while the service is not running.
 */
#include "emulator/emulatedservice.h"

#include <atomic>
#include <bit>
#include <optional>
#include <utility>

namespace tesmarin::emulator {

using device::CommandReport;

namespace {

// One bit per collection, so a set of collections is a mask and std::popcount gives the number of
// units.
constexpr unsigned kControlBit = 1;
constexpr unsigned kConsumerBit = 2;
constexpr unsigned kLedBit = 4;

// Pairs a collection's bit with the usage page and usage a selector can match.
struct Collection
{
    unsigned bit;
    std::uint16_t usagePage;
    std::uint16_t usage;
};

constexpr Collection kCollections[] = {
    {kControlBit, HIDSERV_CONTROL_USAGE_PAGE, HIDSERV_CONTROL_USAGE},
    {kConsumerBit, HIDSERV_CONSUMER_USAGE_PAGE, HIDSERV_CONSUMER_USAGE},
    {kLedBit, HIDSERV_LED_USAGE_PAGE, HIDSERV_LED_USAGE},
};

// The keyboard's collections a selector names.
unsigned unitsOf(const HidServUnitSelector& selector)
{
    // A vendor or product mismatch names no collection at all.
    const std::uint32_t mask = selector.matchMask;
    if ((mask & HIDSERV_MATCH_VENDOR) && selector.vendorId != HIDSERV_VENDOR_ID)
        return 0;
    if ((mask & HIDSERV_MATCH_PRODUCT) && selector.productId != HIDSERV_PRODUCT_ID)
        return 0;
    unsigned units = 0;
    // A field the mask does not ask for matches every collection. A mask with neither usage bit
    // names all three collections.
    for (const Collection& c : kCollections) {
        if ((!(mask & HIDSERV_MATCH_USAGE_PAGE) || selector.usagePage == c.usagePage) &&
            (!(mask & HIDSERV_MATCH_USAGE) || selector.usage == c.usage))
            units |= c.bit;
    }
    return units;
}

// A null selector never matches. Otherwise the caller's check must equal the value
// hidservCheckValue computes over the same arguments.
bool checkMatches(const HidServUnitSelector* selector, HidServCallback callback, std::uint32_t tag,
                  const std::uint8_t* payload, std::size_t length, std::uint32_t check)
{
    return selector && hidservCheckValue(selector, callback, tag, payload, length) == check;
}

// The service that every contract entry forwards to. Atomic, because entries may run on any
// thread.
std::atomic<EmulatedService*> g_current{nullptr};

// The plain entries of the contract, each forwarding to the member of the
// current service; 0 while there is none.
template <auto Member> struct Entry;
// Deduces the entry's parameter list from the member's own signature, so each call has exactly the
// member's arguments.
template <typename... Arguments, std::int32_t (EmulatedService::*Member)(Arguments...)> struct Entry<Member>
{
    static std::int32_t call(Arguments... arguments)
    {
        // Loaded once, so the null test and the call use the same pointer.
        EmulatedService* s = g_current;
        return s ? (s->*Member)(arguments...) : 0;
    }
};

} // namespace

HidServEntries EmulatedService::entries()
{
    // One keyboard: writing to all matching collections is writing to the one.
    return HidServEntries{Entry<&EmulatedService::debug>::call,
                          Entry<&EmulatedService::init>::call,
                          Entry<&EmulatedService::end>::call,
                          Entry<&EmulatedService::requestGetDeviceCount>::call,
                          Entry<&EmulatedService::deleteRequestFromUnitId>::call,
                          Entry<&EmulatedService::deleteRequestFromHandle>::call,
                          Entry<&EmulatedService::requestWrite>::call,
                          Entry<&EmulatedService::requestWrite>::call,
                          Entry<&EmulatedService::requestStatusWrite>::call,
                          Entry<&EmulatedService::requestStatusGet>::call,
                          Entry<&EmulatedService::requestAsyncRead>::call,
                          Entry<&EmulatedService::requestStatusSetFeature>::call};
}

void EmulatedService::makeCurrent(EmulatedService* service)
{
    // Replaces the current service whether or not another one was set.
    g_current = service;
}

EmulatedService::EmulatedService(EmulatedKeyboard& keyboard, Delivery delivery)
    : m_keyboard(keyboard), m_delivery(delivery)
{
}

EmulatedService::~EmulatedService()
{
    // Stops the thread and clears queued tasks and registrations before the object goes.
    end();
    EmulatedService* self = this;
    // Clears the pointer only if it still names this service, so another service made current
    // stays current.
    g_current.compare_exchange_strong(self, nullptr);
}

void EmulatedService::setFaults(const FaultPlan& plan)
{
    std::lock_guard lock(m_mutex);
    m_faults = plan;
}

FaultPlan EmulatedService::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

bool EmulatedService::isPlugged() const
{
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

void EmulatedService::plug()
{
    // Power comes back: a keyboard left in its loader starts normally again.
    if (m_keyboard.isInBootMode())
        m_keyboard.leaveBootMode();
    {
        std::lock_guard lock(m_mutex);
        m_plugged = true;
        // Built after m_plugged is set, so the arrival carries all three collections, unless the
        // keyboard is still in boot mode.
        enqueueLocked(arrivalTask());
    }
    runPending();
}

void EmulatedService::unplug()
{
    {
        std::lock_guard lock(m_mutex);
        m_plugged = false;
        // Built after m_plugged is cleared, so the arrival reports no units, which tells
        // registrants the keyboard left.
        enqueueLocked(arrivalTask());
    }
    runPending();
}

void EmulatedService::leaveBootMode()
{
    // The keyboard is taken out of its loader first, so the arrival that follows reports its
    // collections present.
    m_keyboard.leaveBootMode();
    {
        std::lock_guard lock(m_mutex);
        enqueueLocked(arrivalTask());
    }
    runPending();
}

EmulatedService::Task EmulatedService::arrivalTask() const
{
    Task task{Task::Kind::Arrival};
    // The presence is taken when the task is built, not when it runs, so later changes do not
    // alter what this event says.
    task.present = presentUnits(kControlBit | kConsumerBit | kLedBit);
    return task;
}

void EmulatedService::injectConsumerEvent(std::uint16_t code)
{
    Task task{Task::Kind::Consumer};
    task.code = code;
    enqueue(task);
}

std::chrono::nanoseconds EmulatedService::takeWireTime()
{
    std::lock_guard lock(m_mutex);
    // Returns the wire time gathered since the last call and resets it to zero.
    return std::exchange(m_wireTime, std::chrono::nanoseconds(0));
}

void EmulatedService::waitIdle()
{
    std::unique_lock lock(m_mutex);
    // With caller-thread delivery no thread exists, so this returns at once. The tasks already ran
    // inside the call that queued them.
    m_idle.wait(lock, [this] { return (m_tasks.empty() && !m_busy) || !m_thread.joinable(); });
}

void EmulatedService::enqueue(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        enqueueLocked(task);
    }
    runPending();
}

void EmulatedService::enqueueLocked(const Task& task)
{
    // Tasks handed in before init or after end are dropped.
    if (!m_running)
        return;
    m_tasks.push_back(task);
    m_wake.notify_one();
}

void EmulatedService::runPending()
{
    std::unique_lock lock(m_mutex);
    // m_runningTasks stops re-entry. A callback that queues a task from inside runTask returns
    // here, and the loop below runs that task next.
    if (m_delivery != Delivery::OnCallersThread || m_runningTasks)
        return; // the service's thread, or the loop further up, takes them
    m_runningTasks = true;
    while (!m_tasks.empty() && m_running) {
        const Task task = m_tasks.front();
        m_tasks.pop_front();
        // Released while a task runs, so callbacks can call back into the service.
        lock.unlock();
        runTask(task);
        lock.lock();
    }
    m_runningTasks = false;
}

void EmulatedService::runTask(const Task& task)
{
    switch (task.kind) {
    case Task::Kind::Report:
        handleReport(task);
        break;
    case Task::Kind::Arrival:
        deliverArrival(task.present);
        break;
    case Task::Kind::Consumer: {
        // Sent low byte first. For example, code 0x1234 goes out as 0x34, 0x12.
        const std::uint8_t bytes[2] = {std::uint8_t(task.code & 0xFF), std::uint8_t(task.code >> 8)};
        deliverData(kConsumerBit, bytes);
        break;
    }
    }
}

unsigned EmulatedService::presentUnits(unsigned units) const
{
    // Needs m_mutex held for m_plugged. Boot mode hides every collection, as does being unplugged.
    return m_plugged && !m_keyboard.isInBootMode() ? units : 0;
}

bool EmulatedService::admit(const HidServUnitSelector& selector, unsigned units, std::uint32_t* unitId)
{
    std::lock_guard lock(m_mutex);
    // At least one of the asked-for collections must be both named by the selector and present.
    if (!(presentUnits(unitsOf(selector)) & units))
        return false;
    if (unitId)
        *unitId = nextUnitId();
    return true;
}

std::uint32_t EmulatedService::nextUnitId()
{
    // Skips 0 on wrap-around, so 0 is never handed out. Admitted requests and registrations draw
    // from the same counter.
    if (++m_lastUnitId == 0)
        ++m_lastUnitId;
    return m_lastUnitId;
}

std::int32_t EmulatedService::debug(std::int32_t level)
{
    std::lock_guard lock(m_mutex);
    // Only stored and returned. The previous level is the result.
    const std::int32_t previous = m_debugLevel;
    m_debugLevel = level;
    return previous;
}

std::int32_t EmulatedService::init(std::int32_t)
{
    std::lock_guard lock(m_mutex);
    m_running = true;
    // Starts the thread only once. m_stopping is reset, so init after end starts a new thread.
    if (m_delivery == Delivery::OnServiceThread && !m_thread.joinable()) {
        m_stopping = false;
        m_thread = std::thread([this] { run(); });
    }
    return 1;
}

std::int32_t EmulatedService::end()
{
    {
        std::lock_guard lock(m_mutex);
        // A second end, or an end before init, does nothing and still reports success.
        if (!m_running)
            return 1;
        m_running = false;
        m_stopping = true;
        m_wake.notify_all();
    }
    // Joined unless end runs on the service thread itself, for example from a callback; there it
    // is detached, because a thread cannot join itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    else if (m_thread.joinable())
        m_thread.detach();
    std::lock_guard lock(m_mutex);
    // Queued tasks and registrations are dropped, and waitIdle callers are released.
    m_tasks.clear();
    m_registrations.clear();
    m_idle.notify_all();
    return 1;
}

std::int32_t EmulatedService::requestGetDeviceCount(const HidServUnitSelector* selector,
                                                    HidServCallback callback, std::uint32_t tag,
                                                    std::uint32_t check, std::uint32_t*)
{
    if (!checkMatches(selector, callback, tag, nullptr, 0, check))
        return HIDSERV_REFUSED;
    std::lock_guard lock(m_mutex);
    // Counts the present collections the selector names: 0 while unplugged or in boot mode, up to
    // 3.
    return std::popcount(presentUnits(unitsOf(*selector)));
}

std::int32_t EmulatedService::deleteRequestFromUnitId(std::uint32_t unitId)
{
    std::lock_guard lock(m_mutex);
    // 1 if that unit id was registered, otherwise 0.
    return m_registrations.erase(unitId) ? 1 : 0;
}

std::int32_t EmulatedService::deleteRequestFromHandle(HidServCallback callback)
{
    std::lock_guard lock(m_mutex);
    // Returns how many registrations used that callback.
    return static_cast<std::int32_t>(std::erase_if(
        m_registrations, [callback](const auto& entry) { return entry.second.callback == callback; }));
}

std::int32_t EmulatedService::requestWrite(const HidServUnitSelector* selector, HidServCallback callback,
                                           std::uint32_t tag, const std::uint8_t* data, std::uint32_t length,
                                           std::uint32_t check, std::uint32_t*)
{
    // Bad arguments are refused outright, unlike the plain 0 the service returns when it cannot
    // take the report.
    if (!data || length == 0 || !checkMatches(selector, callback, tag, data, length, check))
        return HIDSERV_REFUSED;
    {
        std::lock_guard lock(m_mutex);
        // Needs the control collection present and the service running; otherwise 0 and nothing is
        // queued.
        if (!(presentUnits(unitsOf(*selector)) & kControlBit) || !m_running)
            return 0;
        // An injected rejection uses up one count and returns 0, as if the send failed.
        if (m_faults.rejectedSends > 0) {
            --m_faults.rejectedSends;
            return 0;
        }
        Task task{Task::Kind::Report};
        task.bytes = CommandReport::fromBytes(std::span(data, length)).bytes();
        // The hand-in time is the base for the injected latency and for the wire time.
        task.handedAt = Clock::now();
        enqueueLocked(task);
    }
    runPending();
    return 1;
}

std::int32_t EmulatedService::requestStatusWrite(const HidServUnitSelector* selector,
                                                 HidServCallback callback, std::uint32_t tag,
                                                 const std::uint8_t* data, std::uint32_t length,
                                                 std::uint32_t check, std::uint32_t* unitId)
{
    if (!data || !checkMatches(selector, callback, tag, data, length, check))
        return HIDSERV_REFUSED;
    // The selector must name a present LED collection before the keyboard sees the status.
    if (!admit(*selector, kLedBit, unitId))
        return 0;
    // A status of the wrong size is rejected by the keyboard and gives 0.
    return m_keyboard.writeLedStatus(std::span(data, length)) ? 1 : 0;
}

std::int32_t EmulatedService::requestStatusGet(const HidServUnitSelector* selector, HidServCallback callback,
                                               std::uint32_t tag, std::uint8_t* buffer,
                                               std::uint32_t capacity, std::uint32_t check,
                                               std::uint32_t* unitId)
{
    if (!buffer || !checkMatches(selector, callback, tag, nullptr, 0, check))
        return HIDSERV_REFUSED;
    if (!admit(*selector, kLedBit, unitId))
        return 0;
    const auto status = m_keyboard.memory().ledStatus.bytes;
    // Copies at most `capacity` bytes and returns how many it copied.
    const std::uint32_t count = std::min<std::uint32_t>(capacity, std::uint32_t(status.size()));
    std::copy_n(status.begin(), count, buffer);
    return static_cast<std::int32_t>(count);
}

std::int32_t EmulatedService::requestAsyncRead(const HidServUnitSelector* selector, HidServCallback callback,
                                               std::uint32_t tag, std::uint32_t check, std::uint32_t* unitId)
{
    if (!callback || !checkMatches(selector, callback, tag, nullptr, 0, check))
        return HIDSERV_REFUSED;
    const unsigned units = unitsOf(*selector);
    // Only requires the selector to name a collection, not that it be present. A callback
    // registered while unplugged still hears the later arrival.
    if (units == 0)
        return 0;
    std::lock_guard lock(m_mutex);
    const std::uint32_t id = nextUnitId();
    m_registrations[id] = Registration{units, callback, tag};
    if (unitId)
        *unitId = id;
    return 1;
}

std::int32_t EmulatedService::requestStatusSetFeature(const HidServUnitSelector* selector,
                                                      HidServCallback callback, std::uint32_t tag,
                                                      const std::uint8_t* data, std::uint32_t length,
                                                      std::uint32_t check, std::uint32_t* unitId)
{
    if (!data || !checkMatches(selector, callback, tag, data, length, check))
        return HIDSERV_REFUSED;
    // The keyboard has no feature reports of interest; it takes and ignores them.
    return admit(*selector, kControlBit | kConsumerBit | kLedBit, unitId) ? 1 : 0;
}

void EmulatedService::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Wakes on stop or on a queued task.
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        // Returns even with tasks queued; end clears them afterwards.
        if (m_stopping)
            return;
        const Task task = m_tasks.front();
        m_tasks.pop_front();
        // Lets waitIdle tell a running task from an empty queue.
        m_busy = true;
        lock.unlock();
        runTask(task);
        lock.lock();
        m_busy = false;
        // Idle waiters are woken only once the queue has drained.
        if (m_tasks.empty())
            m_idle.notify_all();
    }
}

void EmulatedService::handleReport(const Task& task)
{
    // A snapshot, so latency and refusal status stay fixed while the lock is released.
    FaultPlan faults;
    bool refuse = false;
    bool drop = false;
    bool foreign = false;
    {
        std::lock_guard lock(m_mutex);
        faults = m_faults;
        const std::uint8_t command = task.bytes[CommandReport::kCommandOffset];
        // At most one fault per report, taken in this order. For example, with faultsAfterReports
        // 2 and droppedReplies 1, the first two replies arrive and the third is dropped.
        if (m_faults.faultsAfterReports > 0)
            --m_faults.faultsAfterReports;
        else if ((refuse = m_faults.refusals > 0 &&
                           (m_faults.refusedCommand == 0 || m_faults.refusedCommand == command)))
            --m_faults.refusals;
        else if ((drop = m_faults.droppedReplies > 0))
            --m_faults.droppedReplies;
        else if ((foreign = m_faults.foreignReplies > 0))
            --m_faults.foreignReplies;
    }
    // The keyboard handles the report after one latency, and the reply goes out after two, both
    // measured from the hand-in time.
    if (faults.latency.count() > 0)
        std::this_thread::sleep_until(task.handedAt + faults.latency);

    const ReportOutcome outcome =
        refuse ? m_keyboard.refuse(task.bytes, faults.refusalStatus) : m_keyboard.handle(task.bytes);
    std::optional<CommandReport> reply = outcome.reply;
    // For example, a params read gets a key-map read's header back, and a key-map read gets a
    // params read's. The checksum is refilled so only the command differs.
    if (foreign && reply) {
        // A reply meant for another request: the key-map read when anything else was asked.
        const std::uint8_t other = reply->command() == device::command::kReadKeyMap
                                       ? device::command::kReadParams
                                       : device::command::kReadKeyMap;
        reply->setCommand(other);
        reply->fillChecksum();
    }

    bool unplugNow = false;
    // What the host is told of the keyboard leaving (or entering its loader)
    // is taken as it leaves: a plug-in before the event goes out must not
    // turn it into a second arrival, or the host never hears it was gone.
    std::optional<Task> presenceChange;
    {
        std::lock_guard lock(m_mutex);
        // Fires on the report that brings the count to zero. -1 keeps it from counting again.
        if (m_faults.unplugAfterReports > 0 && --m_faults.unplugAfterReports == 0) {
            m_faults.unplugAfterReports = -1;
            unplugNow = true;
            // Gone before the host can hand in its next report, which the
            // keyboard must never see.
            m_plugged = false;
        }
        // Entering boot mode also changes presence, since presentUnits hides every collection
        // then.
        if (unplugNow || outcome.enteredBootMode)
            presenceChange = arrivalTask();
    }
    // A dropped reply was still handled by the keyboard; only its delivery is skipped.
    if (reply && !drop) {
        if (faults.latency.count() > 0)
            std::this_thread::sleep_until(task.handedAt + 2 * faults.latency);
        {
            std::lock_guard lock(m_mutex);
            // Measured from hand-in to just before delivery, injected latency included.
            m_wireTime += Clock::now() - task.handedAt;
        }
        // The last reply still goes out as the keyboard leaves.
        deliverData(kControlBit, reply->bytes(), unplugNow ? Presence::Leaving : Presence::Required);
    }
    if (presenceChange) {
        std::lock_guard lock(m_mutex);
        // Put at the front, so the host hears of the change before any report still queued.
        m_tasks.push_front(*presenceChange);
    }
}

void EmulatedService::deliverArrival(unsigned present)
{
    // Copied under the lock so callbacks run without it and may add or delete registrations.
    std::vector<Registration> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, registration] : m_registrations)
            targets.push_back(registration);
    }
    for (const Registration& r : targets) {
        HidServRequestRecord request{};
        request.tag = r.tag;
        // How many of the registration's collections are present. 0 tells it the keyboard left.
        request.count = static_cast<std::uint32_t>(std::popcount(r.units & present));
        const HidServEvent event{HIDSERV_EVENT_ARRIVAL, 0, &request};
        r.callback(&event);
    }
}

void EmulatedService::deliverData(unsigned unitBit, std::span<const std::uint8_t> bytes, Presence presence)
{
    std::vector<Registration> targets;
    {
        std::lock_guard lock(m_mutex);
        // Data for an absent collection is dropped, unless the keyboard is leaving.
        if (presence == Presence::Required && !(presentUnits(unitBit) & unitBit))
            return;
        for (const auto& [id, registration] : m_registrations) {
            if (registration.units & unitBit)
                targets.push_back(registration);
        }
    }
    HidServReportRecord report{};
    // One report record serves every target. Each target's request points at the same bytes.
    hidservReportRecordSetData(&report, bytes.data());
    for (const Registration& r : targets) {
        HidServRequestRecord request{};
        request.tag = r.tag;
        request.count = static_cast<std::uint32_t>(bytes.size());
        request.data = bytes.data();
        request.report = &report;
        const HidServEvent event{HIDSERV_EVENT_DATA, 0, &request};
        r.callback(&event);
    }
}

} // namespace tesmarin::emulator
