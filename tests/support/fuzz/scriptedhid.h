#pragma once

// A HID service library for fuzz targets whose keyboard answers as the fuzz
// input says: each report the program writes on the control collection takes
// its fate from the next input byte (taken or not, no reply, a reply to it
// with fuzzed status and data, a foreign or short or long report, several
// reports at once). Replies are delivered at once, inside the write, so no
// exchange ever waits; with the input used up every write is taken and never
// answered. One script is current at a time (the contract's callback carries
// no context); fuzz targets run on one thread.

#include "device/commandreport.h"
#include "hidserv/hidserv.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tesmarin::testsupport {

class ScriptedHid
{
public:
    explicit ScriptedHid(FuzzedDataProvider& input) : m_input(input) { s_current = this; }
    ~ScriptedHid() { s_current = nullptr; }
    ScriptedHid(const ScriptedHid&) = delete;
    ScriptedHid& operator=(const ScriptedHid&) = delete;

    static HidServEntries entries()
    {
        return {&debug, &init,     &end,         &deviceCount, &deleteById, &deleteByHandle,
                &write, &writeOne, &statusWrite, &statusGet,   &asyncRead,  &statusWrite};
    }

    // Reports written on the control collection.
    const std::vector<device::CommandReport>& written() const { return m_written; }

private:
    enum Fate : std::uint8_t
    {
        Refused,  // the library does not take the report
        Lost,     // taken, never answered
        Answered, // the reply the keyboard would give, status and data fuzzed
        Foreign,  // any 64 bytes
        Odd,      // a report of any length, 0 to 80 bytes
        Twice,    // a foreign report, then an answer
        kFateCount,
    };

    static std::int32_t debug(std::int32_t) { return 0; }
    static std::int32_t init(std::int32_t) { return 1; }
    static std::int32_t end() { return 1; }
    static std::int32_t deviceCount(const HidServUnitSelector*, HidServCallback, std::uint32_t, std::uint32_t,
                                    std::uint32_t*)
    {
        // Now and then the keyboard has gone.
        return s_current && s_current->m_input.ConsumeIntegralInRange<int>(0, 15) == 0 ? 0 : 1;
    }
    static std::int32_t deleteById(std::uint32_t id) { return id != 0 ? 1 : 0; }
    static std::int32_t deleteByHandle(HidServCallback) { return 0; }
    static std::int32_t write(const HidServUnitSelector*, HidServCallback, std::uint32_t, const std::uint8_t*,
                              std::uint32_t, std::uint32_t, std::uint32_t*)
    {
        return 1;
    }
    static std::int32_t statusWrite(const HidServUnitSelector*, HidServCallback, std::uint32_t,
                                    const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t* unitId)
    {
        if (unitId)
            *unitId = ++s_lastId;
        return 1;
    }
    static std::int32_t statusGet(const HidServUnitSelector*, HidServCallback, std::uint32_t, std::uint8_t*,
                                  std::uint32_t, std::uint32_t, std::uint32_t*)
    {
        return 0;
    }
    static std::int32_t asyncRead(const HidServUnitSelector* selector, HidServCallback callback,
                                  std::uint32_t tag, std::uint32_t, std::uint32_t* unitId)
    {
        if (s_current && selector && selector->usagePage == HIDSERV_CONTROL_USAGE_PAGE) {
            s_current->m_callback = callback;
            s_current->m_tag = tag;
        }
        if (unitId)
            *unitId = ++s_lastId;
        return 1;
    }
    static std::int32_t writeOne(const HidServUnitSelector*, HidServCallback, std::uint32_t,
                                 const std::uint8_t* data, std::uint32_t length, std::uint32_t,
                                 std::uint32_t*)
    {
        return s_current ? s_current->take(std::span(data, length)) : 0;
    }

    std::int32_t take(std::span<const std::uint8_t> bytes)
    {
        const auto request = device::CommandReport::fromBytes(bytes);
        m_written.push_back(request);
        if (m_input.remaining_bytes() == 0)
            return 1;
        switch (Fate(m_input.ConsumeIntegralInRange<int>(0, kFateCount - 1))) {
        case Refused:
            return 0;
        case Lost:
            break;
        case Answered:
            deliver(answerTo(request).bytes());
            break;
        case Foreign:
            deliver(fuzzedBytes(device::CommandReport::kSize));
            break;
        case Odd:
            deliver(fuzzedBytes(m_input.ConsumeIntegralInRange<std::size_t>(0, 80)));
            break;
        case Twice:
            deliver(fuzzedBytes(device::CommandReport::kSize));
            deliver(answerTo(request).bytes());
            break;
        case kFateCount:
            break;
        }
        return 1;
    }

    // Mostly a good status; a refusal or any other status byte now and then.
    device::CommandReport answerTo(const device::CommandReport& request)
    {
        device::CommandReport reply = request;
        static constexpr std::uint8_t kStatuses[] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0x01};
        reply.setStatus(m_input.PickValueInArray(kStatuses));
        const std::vector<std::uint8_t> data =
            m_input.ConsumeBytes<std::uint8_t>(device::CommandReport::kDataSize);
        std::copy(data.begin(), data.end(), reply.data().begin());
        reply.fillChecksum();
        return reply;
    }

    std::vector<std::uint8_t> fuzzedBytes(std::size_t size)
    {
        std::vector<std::uint8_t> bytes = m_input.ConsumeBytes<std::uint8_t>(size);
        bytes.resize(size);
        return bytes;
    }

    template <typename Bytes> void deliver(const Bytes& bytes)
    {
        if (!m_callback)
            return;
        HidServRequestRecord record{};
        record.tag = m_tag;
        record.count = static_cast<std::uint32_t>(bytes.size());
        record.data = bytes.data();
        const HidServEvent event{HIDSERV_EVENT_DATA, 0, &record};
        m_callback(&event);
    }

    FuzzedDataProvider& m_input;
    HidServCallback m_callback = nullptr;
    std::uint32_t m_tag = 0;
    std::vector<device::CommandReport> m_written;
    static inline ScriptedHid* s_current = nullptr;
    static inline std::uint32_t s_lastId = 0;
};

} // namespace tesmarin::testsupport
