/*
 * Runs submitted tasks one at a time on a single thread started at construction. One mutex guards
 * the queue, the stop flag and the running flag; m_wake wakes the worker and m_idle wakes waitIdle
 * callers.
 */
#include "ui/main/deviceworker.h"

namespace tesmarin::ui {

DeviceWorker::DeviceWorker() : m_thread([this] { run(); }) {}

DeviceWorker::~DeviceWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Queued tasks are dropped; a task already running still finishes before join returns.
        m_tasks.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void DeviceWorker::submit(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void DeviceWorker::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_running; });
}

void DeviceWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping)
            break;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running = true;
        // The lock is released while the task runs, so submit and waitIdle do not block on it.
        lock.unlock();
        task();
        lock.lock();
        m_running = false;
        if (m_tasks.empty())
            m_idle.notify_all();
    }
    m_running = false;
    m_idle.notify_all();
}

} // namespace tesmarin::ui
