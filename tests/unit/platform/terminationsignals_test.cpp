// The system's requests to end reach the UI thread as one signal: the
// handler only writes to a pipe, read where the event loop runs.

#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

#include <gtest/gtest.h>

using namespace tesmarin::platform;

namespace {

bool handledByDefault(int signalNumber)
{
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

class TerminationSignalsTest : public ::testing::TestWithParam<int>
{
};

TEST_P(TerminationSignalsTest, ASignalIsReportedOnceOnTheEventLoopAndTheNextIsTheSystems)
{
    const int signalNumber = GetParam();
    std::vector<int> requested;
    {
        TerminationSignals watch;
        ASSERT_TRUE(watch.isWatching());
        EXPECT_FALSE(handledByDefault(signalNumber));
        QObject::connect(&watch, &TerminationSignals::terminationRequested,
                         [&requested](int number) { requested.push_back(number); });
        ASSERT_EQ(::raise(signalNumber), 0); // the process goes on
        EXPECT_TRUE(requested.empty());      // nothing happens inside the handler
        QElapsedTimer timer;
        timer.start();
        while (requested.empty() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(requested, std::vector<int>{signalNumber});
        // A second signal would end the process, as without the handler.
        EXPECT_TRUE(handledByDefault(signalNumber));
        EXPECT_FALSE(watch.isWatching());
    }
    // Gone: the system handles them again, and a new watch can be made.
    EXPECT_TRUE(handledByDefault(signalNumber));
    TerminationSignals again;
    EXPECT_TRUE(again.isWatching());
}

INSTANTIATE_TEST_SUITE_P(EachSignal, TerminationSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

} // namespace
