// The job queue on its own: order of jobs, the input hold, and jobs queued
// by a finished job's follow-up.

#include "gui/scripted.h"
#include "ui/common/jobqueue.h"

#include <QMouseEvent>
#include <QWidget>

#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

using namespace tesmarin::ui;
using tesmarin::ui::test::waitUntil;

namespace {

// Collects the letters that jobs add on worker threads. size() lets the UI thread poll the count
// under the same lock.
struct Order
{
    void add(char c)
    {
        std::lock_guard lock(mutex);
        seen.push_back(c);
    }
    std::size_t size()
    {
        std::lock_guard lock(mutex);
        return seen.size();
    }
    std::mutex mutex;
    std::vector<char> seen;
};

// A's follow-up queues B only after C was already queued, so B runs last. The gate keeps B blocked
// so that isRunning can be checked while B is the only job left.
TEST(JobQueue, AJobQueuedByAFinishedJobWaitsForTheQueueAndCountsAsRunning)
{
    JobQueue jobs;
    Order order;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    jobs.run({[&] { order.add('A'); },
              [&] {
                  jobs.run({[&order, open] {
                                open.wait();
                                order.add('B');
                            },
                            {}});
              }});
    jobs.run({[&] { order.add('C'); }, {}});
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
    // C has finished; B still runs, so the queue does.
    QCoreApplication::processEvents();
    EXPECT_TRUE(jobs.isRunning());
    gate.set_value();
    jobs.waitForJobs();
    EXPECT_EQ(order.seen, (std::vector<char>{'A', 'C', 'B'}));
    EXPECT_FALSE(jobs.isRunning());
}

// The same gated job runs once with Pass and once with Hold. A press on a child of the held window
// is held back only while the Hold job is still blocked. Once the jobs have finished, nothing is
// held in either case.
TEST(JobQueue, OnlyAJobThatHoldsInputHoldsTheWindowsInput)
{
    JobQueue jobs;
    QWidget window;
    QWidget child(&window);
    jobs.holdInputOf(&window);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    for (InputHold hold : {InputHold::Pass, InputHold::Hold}) {
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        // The job, no follow-up, an empty third field and the hold mode under test.
        jobs.run({[open] { open.wait(); }, {}, {}, hold});
        EXPECT_EQ(jobs.holdsBack(&child, &press), hold == InputHold::Hold);
        gate.set_value();
        jobs.waitForJobs();
        EXPECT_FALSE(jobs.holdsBack(&child, &press));
    }
}

} // namespace
