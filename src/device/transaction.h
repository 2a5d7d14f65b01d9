#pragma once

#include "device/commandreport.h"
#include "device/deviceclock.h"
#include "device/hidconnection.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace tesmarin::device {

enum TransactionResult : int
{
    TransactionReplied = 1,          // a reply with the request's command arrived
    TransactionNoKeyboard = 0,       // no keyboard present
    TransactionSendRefused = -1,     // the library did not take the report
    TransactionNoMatchingReply = -2, // three sends without a matching reply
};

// The single request/reply exchange with the keyboard: one 64-byte report out
// on the control collection, one 64-byte reply back through the library's
// callback.
//
// One exchange is in flight at a time, and whole command sequences (a session,
// a piecewise transfer) are serialised by the device lock: a second caller
// waits for the first to finish; it never takes over an exchange in flight.
// The reply slot is open only while a caller waits, so a reply arriving late
// (after a time-out or a refusal the caller has already given up on) is
// dropped instead of landing in a buffer its caller no longer owns.
class Transaction
{
public:
    explicit Transaction(HidConnection& connection, DeviceClock& clock = steadyDeviceClock());
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Sends `request` (padded with zeros or cut to 64 bytes; the checksum is the
    // caller's) and waits for the reply, up to three sends 10 ms apart, each
    // waiting 1000 ms. A reply with another command counts as lost; a refusal
    // (status 0xFF/0xFE) is sent again, and the third one is returned as
    // TransactionReplied with the refusal in `reply`. At most reply.size()
    // bytes are copied; `replyCount` is how many (0 until a reply is accepted).
    TransactionResult transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                               std::size_t& replyCount);

    // Pads or cuts to 64 bytes and hands the report to the library without
    // checksum and without waiting for a reply. Returns the library's result.
    int sendRaw(std::span<const std::uint8_t> bytes);

    // Data from the control collection (the library's thread). Taken only while
    // an exchange waits for its reply; otherwise dropped.
    void onControlData(std::span<const std::uint8_t> bytes);

    // Held for a whole command sequence so that no other thread's exchanges
    // come between its exchanges. Recursive: each exchange takes it too.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockSequence()
    {
        return std::unique_lock<std::recursive_mutex>(m_deviceLock);
    }

    DeviceClock& clock() { return m_clock; }

private:
    HidConnection& m_connection;
    DeviceClock& m_clock;
    std::recursive_mutex m_deviceLock;

    // The reply slot, shared with the library's thread.
    std::mutex m_replyMutex;
    std::condition_variable m_replyArrived;
    bool m_waiting = false; // an exchange accepts a reply
    bool m_replied = false; // the reply of this attempt has arrived
    std::span<std::uint8_t> m_replyBuffer;
    std::size_t m_replyCount = 0;
    CommandReport::Bytes m_lastReply{}; // the whole reply, whatever the caller's capacity
};

} // namespace tesmarin::device
