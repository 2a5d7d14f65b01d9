// The keyboard thread's job runner: one job at a time, in order, off the
// callers' threads; waitIdle and destruction with jobs pending.

#include "device/serialworker.h"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using tesmarin::device::SerialWorker;

TEST(SerialWorker, JobsRunOneAtATimeInOrderOnItsOwnThread)
{
    SerialWorker worker;
    std::vector<int> order; // only the worker touches it until waitIdle
    int running = 0;
    int overlaps = 0;
    // Starts true and stays true only if every job finds itself on the worker thread.
    bool onWorker = true;
    for (int i = 0; i < 50; ++i) {
        worker.post([&, i] {
            // A nonzero running count on entry would mean two jobs overlap.
            overlaps += running++ != 0;
            onWorker = onWorker && worker.isWorkerThread();
            order.push_back(i);
            --running;
        });
    }
    // The posting thread is not the worker thread.
    EXPECT_FALSE(worker.isWorkerThread());
    worker.waitIdle();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[std::size_t(i)], i);
    EXPECT_EQ(overlaps, 0);
    EXPECT_TRUE(onWorker);
}

TEST(SerialWorker, WaitIdleWaitsForJobsThatJobsPost)
{
    SerialWorker worker;
    std::vector<int> done;
    worker.post([&] {
        // A job posted from inside a job queues behind it, so 1 is recorded first; waitIdle still
        // waits the 20 ms for this second job.
        worker.post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done.push_back(2);
        });
        done.push_back(1);
    });
    worker.waitIdle();
    EXPECT_EQ(done, (std::vector<int>{1, 2}));
}

TEST(SerialWorker, JobsFromManyThreadsKeepEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kJobs = 200;
    SerialWorker worker;
    std::array<std::vector<int>, kThreads> seen; // written by the worker only
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // Four threads post at once. Jobs of different threads may interleave, but each thread's
        // own jobs must run in posting order.
        posters.emplace_back([&worker, &seen, t] {
            for (int j = 0; j < kJobs; ++j)
                worker.post([&seen, t, j] { seen[std::size_t(t)].push_back(j); });
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    worker.waitIdle();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(seen[std::size_t(t)].size(), std::size_t(kJobs));
        for (int j = 0; j < kJobs; ++j)
            EXPECT_EQ(seen[std::size_t(t)][std::size_t(j)], j);
    }
}

TEST(SerialWorker, DestructionFinishesTheRunningJobAndDropsTheRest)
{
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<int> ran;
    std::thread destroyer;
    {
        auto worker = std::make_unique<SerialWorker>();
        // The first job signals that it has started, then blocks until released, so the destructor
        // meets it mid-run.
        worker->post([&] {
            started.set_value();
            released.wait();
            std::lock_guard lock(mutex);
            ran.push_back(1);
        });
        // Queued behind the blocked job, this one must be dropped by the destructor.
        worker->post([&] {
            std::lock_guard lock(mutex);
            ran.push_back(2);
        });
        started.get_future().wait();
        SerialWorker* stopping = worker.get();
        // Destruction runs on another thread because it blocks until the first job ends.
        destroyer = std::thread([w = std::move(worker)]() mutable { w.reset(); });
        // The destructor has dropped the queue and waits for the running job,
        // so the worker lives until that job is let go.
        while (!stopping->isStopping())
            std::this_thread::yield();
        // A post made after stopping has begun is dropped as well.
        stopping->post([&] {
            std::lock_guard lock(mutex);
            ran.push_back(3);
        });
        // Letting the first job finish lets the destructor return, with only job 1 having run.
        release.set_value();
        destroyer.join();
    }
    EXPECT_EQ(ran, std::vector<int>{1});
}
