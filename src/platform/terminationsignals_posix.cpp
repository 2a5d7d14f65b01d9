/*
 * Turns SIGTERM, SIGINT and SIGHUP into one Qt signal through a self-pipe: the handler writes the
 * signal number as one byte into a process-wide non-blocking pipe, and a socket notifier on its
 * read end drains it on the UI thread and emits terminationRequested. Only the object that creates
 * the pipe watches; one made while the pipe is open keeps no notifier.
 */
#include "platform/terminationsignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tesmarin::platform {

namespace {

constexpr std::array kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler only writes to the second.
int g_pipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signalNumber)
{
    // write may change errno under the code the signal interrupted, so it is put back.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

struct TerminationSignals::Watch
{
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent), m_watch(std::make_unique<Watch>())
{
    // An open pipe means another object already watches: this one keeps no notifier, so
    // isWatching() stays false and its destructor leaves the pipe alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_watch->notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_watch->notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        bool any = false;
        // The read end is drained until it is empty; byte keeps the last signal number read.
        while (::read(g_pipe[0], &byte, 1) == 1)
            any = true;
        if (!any)
            return;
        // The next signal ends the process, should the exit sequence hang.
        setHandler(SIG_DFL);
        m_watch->notifier->setEnabled(false);
        emit terminationRequested(byte);
    });
    setHandler(onTerminationSignal);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_watch->notifier)
        return;
    setHandler(SIG_DFL);
    m_watch->notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

bool TerminationSignals::isWatching() const
{
    return m_watch->notifier && m_watch->notifier->isEnabled();
}

} // namespace tesmarin::platform
