#pragma once

#include "device/deviceclock.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace tesmarin::testsupport {

// A clock that counts the time the keyboard link would have waited without
// really waiting it: pauses pass at once, and a wait for a reply gives up
// after `realWaitCap` of real time while counting its full time-out.
class FakeDeviceClock final : public device::DeviceClock
{
public:
    explicit FakeDeviceClock(std::chrono::milliseconds realWaitCap = std::chrono::milliseconds(30))
        : m_cap(realWaitCap)
    {
    }

    void sleepFor(std::chrono::milliseconds duration) override
    {
        std::lock_guard lock(m_mutex);
        m_elapsed += duration;
        m_sleeps.push_back(duration);
    }

    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::chrono::milliseconds timeout, const std::function<bool()>& ready) override
    {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = cv.wait_for(lock, std::min(timeout, m_cap), ready);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::lock_guard guard(m_mutex);
        m_elapsed += ok ? waited : timeout;
        ++m_waits;
        return ok;
    }

    std::chrono::milliseconds elapsed() const
    {
        std::lock_guard lock(m_mutex);
        return m_elapsed;
    }
    std::vector<std::chrono::milliseconds> sleeps() const
    {
        std::lock_guard lock(m_mutex);
        return m_sleeps;
    }
    int waits() const
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    const std::chrono::milliseconds m_cap;
    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_elapsed{0};
    std::vector<std::chrono::milliseconds> m_sleeps;
    int m_waits = 0;
};

} // namespace tesmarin::testsupport
