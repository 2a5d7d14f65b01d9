#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tesmarin::device {

// Runs jobs one at a time, in the order they were handed in, on a thread of
// its own. Jobs still queued when it is destroyed are dropped.
class SerialWorker
{
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);
    // Until every job handed in so far has run.
    void waitIdle();
    bool isStopping() const { return m_stopping; }
    bool isWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace tesmarin::device
