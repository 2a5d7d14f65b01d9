/*
 * Real-time DeviceClock: sleeps the calling thread and waits on the condition variable with its
 * predicate. steadyDeviceClock hands out one shared instance.
 */
#include "device/deviceclock.h"

#include <thread>

namespace tesmarin::device {

void SteadyDeviceClock::sleepFor(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

bool SteadyDeviceClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                std::chrono::milliseconds timeout, const std::function<bool()>& ready)
{
    return cv.wait_for(lock, timeout, ready);
}

DeviceClock& steadyDeviceClock()
{
    static SteadyDeviceClock clock;
    return clock;
}

} // namespace tesmarin::device
