/*
 * Tests the HID connection layer against the emulated keyboard service: the selectors and tags of
 * the control, consumer and LED collections, the check value each service entry demands, frame
 * logging, listener callbacks for arrivals and consumer data, and binding failures. The entry
 * table of the emulated service is what HidLibrary binds to here, and EmulatedLink wires a
 * service, a keyboard and a link together. RecordingLog and RecordingListener gather what the
 * library reports. Each callback takes the recorder's mutex, and each test takes the same mutex
 * before reading the vectors.
 */
#include "device/emulatedlink.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace tesmarin;
using namespace tesmarin::device;
using testsupport::EmulatedLink;

namespace {

// Keeps every frame in arrival order, copying the span into a vector so the bytes stay available
// after the call returns.
class RecordingLog final : public HidLog
{
public:
    struct Frame
    {
        HidDirection direction;
        std::uint32_t tag;
        std::vector<std::uint8_t> bytes;
    };

    void frame(HidDirection direction, std::uint32_t tag, std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard lock(m_mutex);
        frames.push_back({direction, tag, {bytes.begin(), bytes.end()}});
    }

    std::mutex m_mutex;
    std::vector<Frame> frames;
};

// Records arrivals as tag and device count pairs and data as tag and byte copies, notifying
// m_changed after each; the tests here use waitIdle instead of waiting on it.
class RecordingListener final : public LibraryEventListener
{
public:
    void onArrival(std::uint32_t tag, std::uint32_t count) override
    {
        std::lock_guard lock(m_mutex);
        arrivals.push_back({tag, count});
        m_changed.notify_all();
    }
    void onData(std::uint32_t tag, std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard lock(m_mutex);
        data.push_back({tag, {bytes.begin(), bytes.end()}});
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> arrivals;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> data;
};

} // namespace

TEST(HidConnection, SelectorsNameTheThreeCollections)
{
    // The control selector sets all four low match bits and leaves reserved at zero; for the other
    // two collections only the usage page and usage are checked.
    const HidServUnitSelector control = selectorOf(HidUnit::Control);
    EXPECT_EQ(control.matchMask, 0x0Fu);
    EXPECT_EQ(control.vendorId, 0x0C45);
    EXPECT_EQ(control.productId, 0x7644);
    EXPECT_EQ(control.usagePage, 0xFF1C);
    EXPECT_EQ(control.usage, 0x0092);
    EXPECT_EQ(control.reserved, 0u);
    EXPECT_EQ(selectorOf(HidUnit::Consumer).usagePage, 0x000C);
    EXPECT_EQ(selectorOf(HidUnit::Consumer).usage, 0x0001);
    EXPECT_EQ(selectorOf(HidUnit::Led).usagePage, 0x0008);
    EXPECT_EQ(selectorOf(HidUnit::Led).usage, 0x0089);
    // Each unit has a fixed 32-bit tag, and tagName turns the LED tag back into the text "LED".
    EXPECT_EQ(tagOf(HidUnit::Control), 0x4354524Cu);
    EXPECT_EQ(tagOf(HidUnit::Consumer), 0x434F4E53u);
    EXPECT_EQ(tagOf(HidUnit::Led), 0x004C4544u);
    EXPECT_EQ(tagName(tagOf(HidUnit::Led)), "LED");
}

TEST(HidConnection, CallsWithAWrongCheckValueAreRefused)
{
    EmulatedLink k;
    const HidServEntries entries = emulator::EmulatedService::entries();
    const HidServUnitSelector selector = selectorOf(HidUnit::Control);
    // The value is computed over the selector, callback, tag and payload, so an entry accepts a
    // call only when its value matches those exact arguments; one more or one less is refused.
    const std::uint32_t check = hidservCheckValue(&selector, nullptr, 0, nullptr, 0);
    // An accepted count of 1 is the single emulated keyboard.
    EXPECT_EQ(entries.RequestGetDeviceCount(&selector, nullptr, 0, check, nullptr), 1);
    EXPECT_EQ(entries.RequestGetDeviceCount(&selector, nullptr, 0, check + 1, nullptr), HIDSERV_REFUSED);

    const CommandReport report(command::kBeginSession, 0, 0);
    const std::uint32_t good = hidservCheckValue(&selector, nullptr, 0, report.bytes().data(), 64);
    EXPECT_EQ(entries.RequestWriteOne(&selector, nullptr, 0, report.bytes().data(), 64, good - 1, nullptr),
              HIDSERV_REFUSED);
    // The payload is part of the value: the same value with another payload is refused.
    const CommandReport other(command::kEndSession, 0, 0);
    // The report is the same length as the one the value was made for; only the command byte
    // differs, and that alone is enough to be refused.
    EXPECT_EQ(entries.RequestWriteOne(&selector, nullptr, 0, other.bytes().data(), 64, good, nullptr),
              HIDSERV_REFUSED);
    EXPECT_EQ(entries.RequestWriteOne(&selector, nullptr, 0, report.bytes().data(), 64, good, nullptr), 1);

    // A refused async read leaves the unit id untouched, so 0 here shows that nothing was
    // registered.
    std::uint32_t unitId = 0;
    const std::uint32_t tag = HIDSERV_TAG_CONSUMER;
    const std::uint32_t readCheck =
        hidservCheckValue(&selector, &HidConnection::onLibraryEvent, tag, nullptr, 0);
    EXPECT_EQ(
        entries.RequestAsyncRead(&selector, &HidConnection::onLibraryEvent, tag + 1, readCheck, &unitId),
        HIDSERV_REFUSED);
    EXPECT_EQ(unitId, 0u);
}

TEST(HidConnection, CheckValueSumsTheTableOverEveryByte)
{
    // With an all-zero selector, no callback and tag 0, every covered byte is zero, so the sum is
    // 24 times the table entry for byte 0. Each payload byte then adds its own entry, here the
    // entries for 0x01 and 0xFF.
    const HidServUnitSelector selector{0, 0, 0, 0, 0, 0};
    const std::uint8_t payload[2] = {0x01, 0xFF};
    // 16 selector bytes, 4 callback bytes, 4 tag bytes: all zero.
    const std::uint32_t zeros = 24u * HidServCheckTable[0];
    EXPECT_EQ(hidservCheckValue(&selector, nullptr, 0, nullptr, 0), zeros);
    EXPECT_EQ(hidservCheckValue(&selector, nullptr, 0, payload, 2),
              zeros + HidServCheckTable[0x01] + HidServCheckTable[0xFF]);
    // Tag 0x100 turns exactly one of its four bytes from 0 into 1, so one entry for 0 is swapped
    // for the entry for 1, whatever order the tag bytes are summed in.
    EXPECT_EQ(hidservCheckValue(&selector, nullptr, 0x00000100u, nullptr, 0),
              zeros - HidServCheckTable[0] + HidServCheckTable[1]);
}

TEST(HidConnection, EveryFrameCanBeLogged)
{
    RecordingLog log;
    EmulatedLink k(steadyDeviceClock(), &log);
    // Reading settings sends one control report and receives one back; writing the LED status
    // sends one two-byte LED frame, so three frames are logged in all.
    SettingsBlock settings{};
    ASSERT_EQ(k.commands().readSettings(settings), CommandOk);
    k.commands().writeLedStatus(LedStatus{});

    std::lock_guard lock(log.m_mutex);
    ASSERT_EQ(log.frames.size(), 3u);
    EXPECT_EQ(log.frames[0].direction, HidDirection::ToKeyboard);
    EXPECT_EQ(log.frames[0].tag, HIDSERV_TAG_CONTROL);
    EXPECT_EQ(log.frames[0].bytes.size(), 64u);
    // Byte 3 of a 64-byte control report holds the command, both in the request and in the answer.
    EXPECT_EQ(log.frames[0].bytes[3], command::kReadSettings);
    EXPECT_EQ(log.frames[1].direction, HidDirection::FromKeyboard);
    EXPECT_EQ(log.frames[1].bytes[3], command::kReadSettings);
    EXPECT_EQ(log.frames[2].tag, HIDSERV_TAG_LED);
    EXPECT_EQ(log.frames[2].bytes, (std::vector<std::uint8_t>{0x05, 0x02}));
    // hexBytes writes each byte as two hex digits separated by single spaces.
    EXPECT_EQ(hexBytes(log.frames[2].bytes), "05 02");
}

TEST(HidConnection, ArrivalsAndConsumerEventsReachTheListener)
{
    EmulatedLink k;
    RecordingListener listener;
    k.link.setEventListener(&listener);
    // A positive answer means the consumer read is registered.
    ASSERT_GT(k.link.registerConsumerRead(), 0);

    // Event 0x02FF reaches the listener as the bytes FF 02, low byte first.
    k.service.injectConsumerEvent(0x02FF);
    k.service.unplug();
    k.service.plug();
    // waitIdle lets every queued callback finish before the lists are read under the lock.
    k.service.waitIdle();

    std::lock_guard lock(listener.m_mutex);
    ASSERT_EQ(listener.data.size(), 1u);
    EXPECT_EQ(listener.data[0].first, HIDSERV_TAG_CONSUMER);
    EXPECT_EQ(listener.data[0].second, (std::vector<std::uint8_t>{0xFF, 0x02}));
    // Each standing read (control and consumer) hears of the removal and the return.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{HIDSERV_TAG_CONTROL, 0},
                                                                           {HIDSERV_TAG_CONSUMER, 0},
                                                                           {HIDSERV_TAG_CONTROL, 1},
                                                                           {HIDSERV_TAG_CONSUMER, 1}};
    // A removal is reported as count 0 and a return as count 1, each first to the control read and
    // then to the consumer read.
    EXPECT_EQ(listener.arrivals, expected);
}

TEST(HidConnection, LinkedBackEndLackingAnEntryIsNotBound)
{
    HidServEntries entries = emulator::EmulatedService::entries();
    // Clearing a single entry is enough for bind to fail with a message and leave the library
    // unbound.
    entries.RequestStatusSetFeature = nullptr;
    HidLibrary library;
    const BindOutcome outcome = library.bind(entries);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("lacks an entry"), std::string::npos);
    EXPECT_FALSE(library.isBound());
}

TEST(HidConnection, FailedInitIsReported)
{
    // No emulated keyboard is current, so Init answers 0.
    emulator::EmulatedService::makeCurrent(nullptr);
    // The bind message includes Init's return value, so a failed start can be told apart from an
    // incomplete entry table.
    HidLibrary library;
    const BindOutcome outcome = library.bind(emulator::EmulatedService::entries());
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("failed to initialise (Init returned 0)"), std::string::npos);
}
