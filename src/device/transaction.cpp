/*
 * transact holds the recursive device lock for the whole exchange. For each attempt it opens the
 * reply slot under m_replyMutex, writes the report, and waits on the clock. onControlData, on the
 * library's thread, fills the slot and notifies. Each attempt closes the slot before judging the
 * reply, so a late reply is dropped.
 */
#include "device/transaction.h"

#include <algorithm>

namespace tesmarin::device {

Transaction::Transaction(HidConnection& connection, DeviceClock& clock)
    : m_connection(connection), m_clock(clock)
{
}

TransactionResult Transaction::transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                                        std::size_t& replyCount)
{
    // Zeroed first so every early return reports no bytes.
    replyCount = 0;
    auto sequence = lockSequence();
    if (m_connection.deviceCount() <= 0)
        return TransactionNoKeyboard;

    const CommandReport out = CommandReport::fromBytes(request);
    const std::uint8_t command = out.command();

    int attempts = 0;
    for (;;) {
        {
            // The slot opens before the write, so a reply that arrives before waitFor starts is
            // still caught. m_lastReply is cleared so an old reply cannot match the command.
            std::lock_guard lock(m_replyMutex);
            m_replyBuffer = reply;
            m_replyCount = 0;
            m_lastReply.fill(0);
            m_replied = false;
            m_waiting = true;
        }
        // A refused write closes the slot and returns at once, with no retry.
        if (m_connection.writeReport(out.bytes()) <= 0) {
            std::lock_guard lock(m_replyMutex);
            m_waiting = false;
            m_replyBuffer = {};
            return TransactionSendRefused;
        }

        bool replied = false;
        std::size_t count = 0;
        CommandReport in;
        {
            std::unique_lock lock(m_replyMutex);
            // The m_replied predicate covers spurious wake-ups and replies that came before the
            // wait began.
            replied = m_clock.waitFor(lock, m_replyArrived, DeviceTimings::kReplyWait,
                                      [this] { return m_replied; });
            m_waiting = false;
            m_replyBuffer = {};
            count = m_replyCount;
            in = CommandReport::fromBytes(m_lastReply);
        }

        ++attempts;
        // A time-out or a reply for another command counts as lost. A refusal is retried, but on
        // the last attempt it is returned with its byte count.
        if (!replied || in.command() != command) {
            if (attempts >= DeviceTimings::kAttempts)
                return TransactionNoMatchingReply;
        } else if (in.isRefusal()) {
            if (attempts >= DeviceTimings::kAttempts) {
                replyCount = count;
                return TransactionReplied;
            }
        } else {
            replyCount = count;
            return TransactionReplied;
        }
        // The pause is taken only before a resend, since the last attempt always returns first.
        m_clock.sleepFor(DeviceTimings::kRetryPause);
    }
}

int Transaction::sendRaw(std::span<const std::uint8_t> bytes)
{
    // Takes the sequence lock so it cannot fall between another caller's exchanges. It opens no
    // reply slot, so any answer is dropped.
    auto sequence = lockSequence();
    const CommandReport out = CommandReport::fromBytes(bytes);
    return m_connection.writeReport(out.bytes());
}

void Transaction::onControlData(std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(m_replyMutex);
    // Only the first reply of an attempt is taken, and only while a caller waits.
    if (!m_waiting || m_replied)
        return;
    std::copy_n(bytes.begin(), std::min(bytes.size(), m_lastReply.size()), m_lastReply.begin());
    // m_lastReply always gets the full reply for the command check, but the caller gets at most
    // its buffer's size: a 64-byte reply into an 8-byte buffer gives a count of 8.
    m_replyCount = std::min(bytes.size(), m_replyBuffer.size());
    std::copy_n(bytes.begin(), m_replyCount, m_replyBuffer.begin());
    m_replied = true;
    m_replyArrived.notify_one();
}

} // namespace tesmarin::device
