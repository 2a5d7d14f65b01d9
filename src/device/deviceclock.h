#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tesmarin::device {

// Every wait and pause of the keyboard link, in one place.
struct DeviceTimings
{
    // How long one request waits for its reply.
    static constexpr std::chrono::milliseconds kReplyWait{1000};
    // Pause before sending a request again after a lost, foreign or refused reply.
    static constexpr std::chrono::milliseconds kRetryPause{10};
    // The keyboard needs a moment after the last write of a session before the end command.
    static constexpr std::chrono::milliseconds kEndSessionPause{10};
    // Sends of one request before giving up.
    static constexpr int kAttempts = 3;
};

// Time as the keyboard link sees it. Tests hand in a clock that does not
// really wait the full reply time, so time-outs are checked in milliseconds.
class DeviceClock
{
public:
    virtual ~DeviceClock() = default;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
    // Waits on `cv` (with `lock` held) until `ready()` holds or `timeout` has passed.
    // Returns ready().
    virtual bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         std::chrono::milliseconds timeout, const std::function<bool()>& ready) = 0;
};

// The real clock.
class SteadyDeviceClock final : public DeviceClock
{
public:
    void sleepFor(std::chrono::milliseconds duration) override;
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::chrono::milliseconds timeout, const std::function<bool()>& ready) override;
};

DeviceClock& steadyDeviceClock();

} // namespace tesmarin::device
