/*
 * Runs jobs on one private thread. post appends to a deque under m_mutex and wakes the thread
 * through m_wake. run takes jobs in FIFO order, runs each with the lock released, and signals
 * m_idle when the queue drains.
 */
#include "device/serialworker.h"

namespace tesmarin::device {

SerialWorker::SerialWorker() : m_thread([this] { run(); }) {}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Clearing the queue under the lock drops pending jobs. join still waits for a job that is
        // already running.
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        // Jobs posted after stopping has begun are discarded.
        if (m_stopping)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialWorker::waitIdle()
{
    std::unique_lock lock(m_mutex);
    // Also returns once stopping begins, so a waiter is never left blocked at destruction.
    m_idle.wait(lock, [this] { return m_stopping || (m_jobs.empty() && !m_busy); });
}

void SerialWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // The stop check comes before the queue check, so no queued job starts once stopping is
        // set.
        if (m_stopping)
            break;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        // Unlocked while the job runs so other threads, and the job itself, can post.
        lock.unlock();
        job();
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    m_idle.notify_all();
}

} // namespace tesmarin::device
