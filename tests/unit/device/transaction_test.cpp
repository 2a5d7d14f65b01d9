/*
 * Exercises the transaction layer, which sends one 64-byte command report to the emulated keyboard
 * and waits for its matching reply. A fake clock records waits and pauses so timeouts can be
 * counted. The cases pin down padding and cutting of requests, and retries after a foreign reply,
 * a refusal or a lost reply. They also cover cutting the reply to the caller's buffer, the
 * no-keyboard and refused-send results, and whole sessions from two threads staying unmixed under
 * lockSequence.
 */
#include "device/emulatedlink.h"
#include "device/fakedeviceclock.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace tesmarin;
using device::CommandReport;
using device::TransactionNoKeyboard;
using device::TransactionNoMatchingReply;
using device::TransactionReplied;
using device::TransactionSendRefused;
using emulator::FaultPlan;
using std::chrono::milliseconds;
using testsupport::EmulatedLink;
using testsupport::FakeDeviceClock;

namespace {

// Command, data length, address: a read of all 48 settings bytes from address 0.
const CommandReport kReadSettings(device::command::kReadSettings, 48, 0);

struct Exchange
{
    device::TransactionResult result;
    std::array<std::uint8_t, 64> reply{};
    // Starts at 99 so the checks can see transact overwrite it.
    std::size_t count = 99;
};

Exchange roundTrip(EmulatedLink& k, std::span<const std::uint8_t> request)
{
    Exchange e;
    e.result = k.transaction().transact(request, e.reply, e.count);
    return e;
}

} // namespace

TEST(Transaction, ShortRequestIsSentPaddedToSixtyFourBytes)
{
    EmulatedLink k;
    // Only the 8-byte header goes in, checksum included. A read carries no data, so zero padding
    // rebuilds the full report.
    const std::span<const std::uint8_t> eight(kReadSettings.bytes().data(), 8);
    const Exchange e = roundTrip(k, eight);
    ASSERT_EQ(e.result, TransactionReplied);
    EXPECT_EQ(e.count, 64u);
    EXPECT_EQ(e.reply[3], device::command::kReadSettings);
    // Reply data starts at byte 8, so settings byte k is reply[8 + k]; 64 is the factory macro
    // capacity.
    EXPECT_EQ(e.reply[8 + device::kMacroCapacityOffset], 64); // the keyboard's settings came back

    const auto sent = k.received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes(), kReadSettings.bytes());
    EXPECT_TRUE(sent[0].checksumMatches());
}

TEST(Transaction, LongRequestIsCutToSixtyFourBytes)
{
    EmulatedLink k;
    std::vector<std::uint8_t> request(kReadSettings.bytes().begin(), kReadSettings.bytes().end());
    // The bytes from 64 on, all 0x5A, are not sent: the keyboard sees exactly the 64-byte report.
    request.resize(100, 0x5A);
    ASSERT_EQ(roundTrip(k, request).result, TransactionReplied);
    ASSERT_EQ(k.received().size(), 1u);
    EXPECT_EQ(k.received()[0].bytes(), kReadSettings.bytes());
}

TEST(Transaction, ForeignReplyIsIgnoredAndTheRequestSentAgain)
{
    FakeDeviceClock clock(milliseconds(1000));
    EmulatedLink k(clock);
    // One reply for another command comes first. transact ignores it, pauses 10 ms and sends
    // again.
    k.service.setFaults(FaultPlan{.foreignReplies = 1});
    const CommandReport readParams(device::command::kReadParams, 42, 0);
    const Exchange e = roundTrip(k, readParams.bytes());
    EXPECT_EQ(e.result, TransactionReplied);
    EXPECT_EQ(e.reply[3], device::command::kReadParams);
    EXPECT_EQ(k.received(device::command::kReadParams).size(), 2u);
    EXPECT_EQ(clock.sleeps(), std::vector<milliseconds>{milliseconds(10)});
}

TEST(Transaction, RefusalsAreRetriedAndTheThirdIsHandedBack)
{
    struct Case
    {
        int refusals;
        int sends;
        std::uint8_t status;
    };
    // With two refusals, the third send succeeds with status 0. With three or more, the third
    // refusal's status 0xFE is handed back as a reply. Every case makes three sends with two
    // pauses.
    for (const Case c : {Case{2, 3, 0x00}, Case{3, 3, 0xFE}, Case{5, 3, 0xFE}}) {
        FakeDeviceClock clock(milliseconds(1000));
        EmulatedLink k(clock);
        k.service.setFaults(FaultPlan{.refusals = c.refusals, .refusalStatus = 0xFE});
        const Exchange e = roundTrip(k, kReadSettings.bytes());
        EXPECT_EQ(e.result, TransactionReplied) << c.refusals;
        EXPECT_EQ(e.count, 64u);
        EXPECT_EQ(e.reply[CommandReport::kStatusOffset], c.status) << c.refusals;
        EXPECT_EQ(int(k.received().size()), c.sends) << c.refusals;
        EXPECT_EQ(clock.sleeps().size(), 2u) << c.refusals;
    }
}

TEST(Transaction, ThreeTimeOutsGiveUpAfterThreeWaitsAndTwoPauses)
{
    FakeDeviceClock clock(milliseconds(20));
    EmulatedLink k(clock);
    k.service.setFaults(FaultPlan{.droppedReplies = 3});
    const Exchange e = roundTrip(k, kReadSettings.bytes());
    EXPECT_EQ(e.result, TransactionNoMatchingReply);
    EXPECT_EQ(e.count, 0u);
    EXPECT_EQ(k.received().size(), 3u);
    // Each of three tries waits 1000 ms, with a 10 ms pause between tries: 3 × 1000 + 2 × 10 =
    // 3020 ms. count ends at 0.
    EXPECT_EQ(clock.elapsed(), milliseconds(3 * 1000 + 2 * 10));
}

TEST(Transaction, TwoLostRepliesThenAnAnswer)
{
    FakeDeviceClock clock(milliseconds(20));
    EmulatedLink k(clock);
    k.service.setFaults(FaultPlan{.droppedReplies = 2});
    EXPECT_EQ(roundTrip(k, kReadSettings.bytes()).result, TransactionReplied);
    // Two lost replies still leave a third try, and that one is answered.
    EXPECT_EQ(k.received().size(), 3u);
}

TEST(Transaction, LateReplyNeverLandsInTheBufferOfAFinishedExchange)
{
    FakeDeviceClock clock(milliseconds(5));
    EmulatedLink k(clock);
    k.service.setFaults(FaultPlan{.latency = std::chrono::milliseconds(40)});
    std::array<std::uint8_t, 64> reply;
    reply.fill(0xEE);
    std::size_t count = 0;
    // Each reply arrives after its wait has ended. The buffer must still hold 0xEE after all three
    // have arrived.
    EXPECT_EQ(k.transaction().transact(kReadSettings.bytes(), reply, count), TransactionNoMatchingReply);
    k.service.waitIdle(); // the three replies have arrived by now
    EXPECT_TRUE(std::all_of(reply.begin(), reply.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

TEST(Transaction, NoKeyboardSendsNothing)
{
    EmulatedLink k;
    k.service.unplug();
    // Waiting lets the unplug take effect before the request is made.
    k.service.waitIdle();
    const Exchange e = roundTrip(k, kReadSettings.bytes());
    EXPECT_EQ(e.result, TransactionNoKeyboard);
    EXPECT_EQ(e.count, 0u);
    EXPECT_TRUE(k.received().empty());
}

TEST(Transaction, ReportTheLibraryRefusesIsNotRetried)
{
    EmulatedLink k;
    k.service.setFaults(FaultPlan{.rejectedSends = 1});
    // A send the library rejects ends the exchange at once, with no retry and no report reaching
    // the keyboard.
    EXPECT_EQ(roundTrip(k, kReadSettings.bytes()).result, TransactionSendRefused);
    EXPECT_TRUE(k.received().empty());
}

TEST(Transaction, ReplyLongerThanTheBufferIsCut)
{
    EmulatedLink k;
    std::array<std::uint8_t, 10> reply{};
    std::size_t count = 0;
    ASSERT_EQ(k.transaction().transact(kReadSettings.bytes(), reply, count), TransactionReplied);
    // A 10-byte buffer takes only the first 10 reply bytes, and count reports 10.
    EXPECT_EQ(count, reply.size());
    EXPECT_EQ(reply[0], 0x04);
    EXPECT_EQ(reply[3], device::command::kReadSettings);

    std::size_t none = 1;
    EXPECT_EQ(k.transaction().transact(kReadSettings.bytes(), std::span<std::uint8_t>(), none),
              TransactionReplied);
    // An empty buffer still counts as a reply, with count 0.
    EXPECT_EQ(none, 0u);
}

TEST(Transaction, SendRawNeitherChecksumsNorWaits)
{
    EmulatedLink k;
    const std::array<std::uint8_t, 3> raw = {0x04, 0x00, 0x00};
    // sendRaw returns a positive value and the report lands later, so the check waits before
    // looking; the checksum field stays 0.
    EXPECT_GT(k.transaction().sendRaw(raw), 0);
    k.service.waitIdle();
    ASSERT_EQ(k.received().size(), 1u);
    EXPECT_EQ(k.received()[0].checksum(), 0);
}

// Two threads run whole sessions at once; the keyboard must see each session
// from begin to end without a report of the other between.
TEST(Transaction, SequencesOfTwoThreadsNeverInterleave)
{
    EmulatedLink k;
    k.service.setFaults(FaultPlan{.latency = std::chrono::microseconds(100)});
    auto worker = [&k](std::uint8_t marker) {
        for (int round = 0; round < 15; ++round) {
            // The sequence lock keeps the other thread out from begin to end of this round.
            auto sequence = k.commands().lockSequence();
            k.commands().beginSession();
            for (std::uint16_t address = 0; address < 4; ++address) {
                const std::array<std::uint8_t, 1> value = {marker};
                EXPECT_EQ(k.commands().writeParams(value, address), device::CommandOk);
            }
            k.commands().endSession();
        }
    };
    std::thread a(worker, 0xA1);
    std::thread b(worker, 0xB2);
    a.join();
    b.join();

    const auto sent = k.received();
    // Each session is 6 reports (begin, four writes, end), so 2 threads × 15 rounds × 6 = 180.
    ASSERT_EQ(sent.size(), 2u * 15 * 6);
    for (std::size_t i = 0; i < sent.size(); i += 6) {
        ASSERT_EQ(sent[i].command(), device::command::kBeginSession) << i;
        // The first write's marker names the thread, and every write in the session must carry it.
        const std::uint8_t marker = sent[i + 1].data()[0];
        for (std::size_t j = 1; j <= 4; ++j) {
            EXPECT_EQ(sent[i + j].command(), device::command::kWriteParams);
            EXPECT_EQ(sent[i + j].data()[0], marker) << "session at " << i << " mixed";
        }
        EXPECT_EQ(sent[i + 5].command(), device::command::kEndSession) << i;
    }
}
