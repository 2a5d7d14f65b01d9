/*
 * Tests the emulated HID service in front of an emulated keyboard, running every case under both
 * delivery modes. The callback record copies each delivered event into a global list guarded by a
 * mutex. The fixture's helpers count collections, post a standing read, send 64-byte command
 * reports, and collect the events once the service is idle. SetUp points a global service pointer
 * at the fixture's service so that record can query it, or plug the keyboard back in, from inside
 * a delivery. Tests post a read before sending so the replies have a read to arrive on.
 */
#include "emulator/emulatedservice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace tesmarin;
using emulator::EmulatedKeyboard;
using emulator::EmulatedService;
using emulator::FaultPlan;

namespace {

// One delivered event as copied out of the service; bytes and pluggedAtDelivery are filled only
// for data events, and thread names the thread the callback ran on so the delivery mode can be
// checked.
struct Event
{
    std::uint32_t kind;
    std::uint32_t tag;
    std::uint32_t count;
    std::vector<std::uint8_t> bytes;
    bool pluggedAtDelivery = false;
    std::thread::id thread;
};

// Guards g_events, because in the service-thread mode callbacks append while the test thread
// clears or copies the list.
std::mutex g_eventsMutex;
std::vector<Event> g_events;
// Atomic because the callback may read it on the service's thread; SetUp sets it before any
// request is made.
std::atomic<EmulatedService*> g_service{nullptr};
// Plugs the keyboard back in on hearing the reply it left with.
std::atomic<bool> g_plugOnLeavingReply{false};

// Handed to every read as its handle, and always returns 1. The lock is taken only for the push,
// after any call to plug(), so the callback never holds the events mutex while calling back into
// the service.
std::int32_t record(const HidServEvent* event)
{
    Event e{event->kind, event->request->tag, event->request->count, {}};
    e.thread = std::this_thread::get_id();
    // Only data events carry a report record; arrival events are recorded with their count alone.
    if (event->kind == HIDSERV_EVENT_DATA) {
        // Control data through the data pointer, everything through the report record.
        const std::uint8_t* bytes = hidservReportRecordData(event->request->report);
        e.bytes.assign(bytes, bytes + event->request->count);
        // The data pointer and the report record's bytes must be the same memory, not two copies.
        EXPECT_EQ(bytes, event->request->data);
        // The plug state at the moment the reply is heard, which the leaving-reply tests check.
        e.pluggedAtDelivery = g_service.load()->isPlugged();
        // exchange(false) disarms the flag, so one arming plugs the keyboard back in at most once.
        if (!e.pluggedAtDelivery && g_plugOnLeavingReply.exchange(false))
            g_service.load()->plug();
    }
    std::lock_guard lock(g_eventsMutex);
    g_events.push_back(e);
    return 1;
}

// Fills in the fixed vendor and product ids; the mask chooses which fields must match, and 0x3
// matches vendor and product only.
HidServUnitSelector selector(std::uint32_t mask, std::uint16_t page, std::uint16_t usage)
{
    return HidServUnitSelector{mask, HIDSERV_VENDOR_ID, HIDSERV_PRODUCT_ID, page, usage, 0};
}

// Every case runs twice: answered on the service's own thread, as the HID
// library does, and on the caller's thread inside the write, as fuzz targets
// use it. The keyboard must not behave differently.
class EmulatedServiceTest : public ::testing::TestWithParam<EmulatedService::Delivery>
{
protected:
    // Clears the events of earlier cases and disarms the replug before init; the test stops unless
    // init returns 1.
    void SetUp() override
    {
        g_events.clear();
        g_service = &service;
        g_plugOnLeavingReply = false;
        ASSERT_EQ(service.init(0), 1);
    }

    // Each request carries hidservCheckValue computed over the same selector, handle, tag and
    // buffer it passes, so each helper derives it from exactly those arguments.
    int count(const HidServUnitSelector& s)
    {
        return service.requestGetDeviceCount(&s, nullptr, 0, hidservCheckValue(&s, nullptr, 0, nullptr, 0),
                                             nullptr);
    }

    // Returns the id the service gives the read, which the deletion test passes back to delete it.
    std::uint32_t read(const HidServUnitSelector& s, std::uint32_t tag)
    {
        std::uint32_t id = 0;
        EXPECT_EQ(
            service.requestAsyncRead(&s, record, tag, hidservCheckValue(&s, record, tag, nullptr, 0), &id),
            1);
        return id;
    }

    // Always sends the full 64 bytes of the report; returns 1 when the service takes it, and 0
    // once the keyboard is unplugged or the service has ended.
    int send(const HidServUnitSelector& s, const device::CommandReport& report)
    {
        return service.requestWrite(&s, nullptr, 0, report.bytes().data(), 64,
                                    hidservCheckValue(&s, nullptr, 0, report.bytes().data(), 64), nullptr);
    }

    std::vector<Event> events()
    {
        // Waiting for idle first ensures events delivered on the service's thread are in the list
        // before it is copied.
        service.waitIdle();
        std::lock_guard lock(g_eventsMutex);
        return g_events;
    }

    const HidServUnitSelector control = selector(0xF, HIDSERV_CONTROL_USAGE_PAGE, HIDSERV_CONTROL_USAGE);
    const HidServUnitSelector consumer = selector(0xF, HIDSERV_CONSUMER_USAGE_PAGE, HIDSERV_CONSUMER_USAGE);
    // Declared before the service, so the keyboard is built first and outlives the service that is
    // constructed on it.
    EmulatedKeyboard keyboard;
    EmulatedService service{keyboard, GetParam()};
};

} // namespace

// One named collection counts 1; vendor and product alone count 3; an unknown usage, another
// product, or an unplugged keyboard counts 0.
TEST_P(EmulatedServiceTest, CountsTheCollectionsASelectorNames)
{
    EXPECT_EQ(count(control), 1);
    EXPECT_EQ(count(selector(0xF, HIDSERV_LED_USAGE_PAGE, HIDSERV_LED_USAGE)), 1);
    EXPECT_EQ(count(selector(0x3, 0, 0)), 3); // vendor and product only
    EXPECT_EQ(count(selector(0xF, 0xFF00, 1)), 0);
    HidServUnitSelector other = control;
    other.productId = 0x1234;
    EXPECT_EQ(count(other), 0);
    service.unplug();
    EXPECT_EQ(count(control), 0);
}

TEST_P(EmulatedServiceTest, AnswersOnTheThreadItWasToldToTheStandingRead)
{
    read(control, HIDSERV_TAG_CONTROL);
    EXPECT_EQ(send(control, device::CommandReport(device::command::kReadSettings, 48, 0)), 1);
    // In the caller's-thread mode the reply must already be in the list when send returns, so it
    // is checked before events() waits for idle.
    if (GetParam() == EmulatedService::Delivery::OnCallersThread) {
        std::lock_guard lock(g_eventsMutex);
        ASSERT_EQ(g_events.size(), 1u) << "answered within the write";
    }
    const auto got = events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].thread == std::this_thread::get_id(),
              GetParam() == EmulatedService::Delivery::OnCallersThread);
    EXPECT_EQ(got[0].kind, HIDSERV_EVENT_DATA);
    EXPECT_EQ(got[0].tag, HIDSERV_TAG_CONTROL);
    EXPECT_EQ(got[0].count, 64u);
    // The reply comes back as 64 bytes with the command echoed at byte 3.
    EXPECT_EQ(got[0].bytes[3], device::command::kReadSettings);
}

TEST_P(EmulatedServiceTest, DeletedReadHearsNothing)
{
    const std::uint32_t id = read(control, HIDSERV_TAG_CONTROL);
    // Deleting an id succeeds once: a second attempt, or id 0, returns 0.
    EXPECT_EQ(service.deleteRequestFromUnitId(id), 1);
    EXPECT_EQ(service.deleteRequestFromUnitId(id), 0);
    EXPECT_EQ(service.deleteRequestFromUnitId(0), 0);
    send(control, device::CommandReport(device::command::kReadSettings, 48, 0));
    EXPECT_TRUE(events().empty());

    read(control, HIDSERV_TAG_CONTROL);
    read(consumer, HIDSERV_TAG_CONSUMER);
    // Deleting by handle returns how many reads it removed, here the two just posted.
    EXPECT_EQ(service.deleteRequestFromHandle(record), 2);
}

TEST_P(EmulatedServiceTest, ConsumerCodesComeThroughTheReportRecord)
{
    read(consumer, HIDSERV_TAG_CONSUMER);
    read(control, HIDSERV_TAG_CONTROL);
    // Four codes give four events, each code arriving low byte first: 0x02FF as FF 02 and 0x1810
    // as 10 18.
    for (std::uint16_t code : {0x02FF, 0x0401, 0x1811, 0x1810})
        service.injectConsumerEvent(code);
    const auto got = events();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].tag, HIDSERV_TAG_CONSUMER);
    EXPECT_EQ(got[0].bytes, (std::vector<std::uint8_t>{0xFF, 0x02}));
    EXPECT_EQ(got[3].bytes, (std::vector<std::uint8_t>{0x10, 0x18}));
}

TEST_P(EmulatedServiceTest, UnplugsAfterTheGivenNumberOfReports)
{
    read(control, HIDSERV_TAG_CONTROL);
    // With two reports allowed, the second reply is followed by an arrival event with count 0,
    // then sends are refused until plug() brings an arrival with count 1.
    service.setFaults(FaultPlan{.unplugAfterReports = 2});
    const device::CommandReport request(device::command::kBeginSession, 0, 0);
    EXPECT_EQ(send(control, request), 1);
    EXPECT_EQ(send(control, request), 1);
    const auto got = events();
    ASSERT_EQ(got.size(), 3u); // two replies, then the removal
    EXPECT_EQ(got[1].kind, HIDSERV_EVENT_DATA);
    EXPECT_EQ(got[2].kind, HIDSERV_EVENT_ARRIVAL);
    EXPECT_EQ(got[2].count, 0u);
    EXPECT_EQ(send(control, request), 0);
    EXPECT_FALSE(service.isPlugged());

    service.plug();
    const auto after = events();
    EXPECT_EQ(after.back().count, 1u);
    EXPECT_EQ(send(control, request), 1);
}

TEST_P(EmulatedServiceTest, TheLastReplyLeavesWithTheKeyboard)
{
    read(control, HIDSERV_TAG_CONTROL);
    // With one report allowed, the keyboard is already unplugged when its first reply is heard.
    service.setFaults(FaultPlan{.unplugAfterReports = 1});
    EXPECT_EQ(send(control, device::CommandReport(device::command::kBeginSession, 0, 0)), 1);
    const auto got = events();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, HIDSERV_EVENT_DATA);
    // A host that sends again on hearing the reply finds the keyboard gone:
    // the keyboard never carries out a report after the one it left on.
    EXPECT_FALSE(got[0].pluggedAtDelivery);
    EXPECT_EQ(got[1].kind, HIDSERV_EVENT_ARRIVAL);
}

// Put back before the host was told it had gone: the host still hears it
// leave, then come back.
TEST_P(EmulatedServiceTest, AKeyboardPluggedBackAsItLeavesIsHeardLeavingFirst)
{
    read(control, HIDSERV_TAG_CONTROL);
    service.setFaults(FaultPlan{.unplugAfterReports = 1});
    // The callback plugs the keyboard back in while hearing that reply, before the removal event
    // has been delivered.
    g_plugOnLeavingReply = true;
    EXPECT_EQ(send(control, device::CommandReport(device::command::kBeginSession, 0, 0)), 1);
    const auto got = events();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].kind, HIDSERV_EVENT_ARRIVAL);
    EXPECT_EQ(got[1].count, 0u);
    EXPECT_EQ(got[2].kind, HIDSERV_EVENT_ARRIVAL);
    EXPECT_EQ(got[2].count, 1u);
    EXPECT_TRUE(service.isPlugged());
}

// Four reads of addresses 0-3; the fault waits for two reports and hits the third.
TEST_P(EmulatedServiceTest, FaultsStartAfterTheGivenNumberOfReports)
{
    using device::CommandReport;
    // Each plan holds one fault that waits for two reports, so it hits address 2: a dropped reply
    // leaves address 2 unanswered, a foreign reply answers it with another command, and a refusal
    // answers it as a refusal.
    const struct
    {
        const char* name;
        FaultPlan plan;
        std::vector<int> answeredAddresses;
    } cases[] = {
        {"dropped", {.droppedReplies = 1, .faultsAfterReports = 2}, {0, 1, 3}},
        {"foreign", {.foreignReplies = 1, .faultsAfterReports = 2}, {0, 1, 2, 3}},
        {"refused", {.refusals = 1, .faultsAfterReports = 2}, {0, 1, 2, 3}},
    };
    // One standing read hears every reply of every case.
    read(control, HIDSERV_TAG_CONTROL);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(g_eventsMutex);
            g_events.clear();
        }
        service.setFaults(c.plan);
        for (std::uint16_t address = 0; address < 4; ++address)
            EXPECT_EQ(send(control, CommandReport(device::command::kReadParams, 1, address)), 1);
        std::vector<int> addresses;
        for (const Event& e : events()) {
            const CommandReport reply = CommandReport::fromBytes(e.bytes);
            addresses.push_back(reply.address());
            const bool hit = reply.address() == 2;
            EXPECT_EQ(reply.command() != device::command::kReadParams, hit && c.plan.foreignReplies > 0);
            EXPECT_EQ(reply.isRefusal(), hit && c.plan.refusals > 0);
        }
        EXPECT_EQ(addresses, c.answeredAddresses);
        // The service counts faultsAfterReports down, so it is 0 once a case has run.
        EXPECT_EQ(service.faults().faultsAfterReports, 0);
    }
}

TEST_P(EmulatedServiceTest, LatencyDelaysEachReplyBothWays)
{
    read(control, HIDSERV_TAG_CONTROL);
    // The latency applies on the way in and again on the way out, so at least 30 ms pass before
    // the one reply is heard.
    service.setFaults(FaultPlan{.latency = std::chrono::milliseconds(15)});
    const auto start = std::chrono::steady_clock::now();
    send(control, device::CommandReport(device::command::kBeginSession, 0, 0));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_P(EmulatedServiceTest, EndStopsEveryCallback)
{
    read(control, HIDSERV_TAG_CONTROL);
    // After end(), sends return 0 and injected consumer codes reach no callback.
    EXPECT_EQ(service.end(), 1);
    EXPECT_EQ(send(control, device::CommandReport(device::command::kBeginSession, 0, 0)), 0);
    service.injectConsumerEvent(0x0401);
    EXPECT_TRUE(events().empty());
}

INSTANTIATE_TEST_SUITE_P(Delivery, EmulatedServiceTest,
                         ::testing::Values(EmulatedService::Delivery::OnServiceThread,
                                           EmulatedService::Delivery::OnCallersThread),
                         [](const auto& info) {
                             // Gives each instantiation a readable name suffix instead of a
                             // number.
                             return info.param == EmulatedService::Delivery::OnServiceThread
                                        ? "OnServiceThread"
                                        : "OnCallersThread";
                         });
