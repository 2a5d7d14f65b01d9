/*
 * Calls `changed` once a second on a thread of its own until destroyed. The condition variable
 * lets the destructor end a wait at once instead of after up to a second.
 */
#include "hidserv/devicewatcher.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tesmarin::hidserv {

namespace {

// Systems without a change notification we use: the receiver enumerates once a second.
class PollingWatcher final : public DeviceWatcher
{
public:
    explicit PollingWatcher(std::function<void()> changed) : m_changed(std::move(changed))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~PollingWatcher() override
    {
        {
            std::lock_guard lock(m_mutex);
            // The flag is set under the mutex before notifying, so the waiting predicate cannot
            // miss it between its check and its sleep.
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        // wait_for returns true only when stopping, which ends the loop; a timeout returns false
        // and triggers one call.
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; })) {
            // The callback runs without the mutex, so the destructor can set the flag meanwhile;
            // its join then waits for that call to return.
            lock.unlock();
            m_changed();
            lock.lock();
        }
    }

    std::function<void()> m_changed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<DeviceWatcher> DeviceWatcher::create(std::function<void()> changed)
{
    return std::make_unique<PollingWatcher>(std::move(changed));
}

} // namespace tesmarin::hidserv
