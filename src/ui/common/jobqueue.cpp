/*
 * Runs keyboard jobs one at a time on a worker and calls each job's done and handled back on the
 * UI thread. While a Hold job runs, the event filter swallows user input aimed at the held windows
 * and queues a clone behind the jobs, so that input replays in order once the job ends. handled is
 * called whether a job runs, is dropped or is refused after closing. startNext delivers inputs at
 * the front and starts the next job; finish clears the running state and calls startNext again.
 */
#include "ui/common/jobqueue.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tesmarin::ui {

namespace {

bool isUserInput(const QEvent* event)
{
    // Releases are held with their presses, so a click held back is a whole
    // click when it is delivered.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

} // namespace

JobQueue::JobQueue(QObject* parent) : QObject(parent) {}

JobQueue::~JobQueue()
{
    // The application may already be gone at shutdown; queued jobs are still dropped with their
    // handled called.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    dropQueued();
}

void JobQueue::run(Job job)
{
    // After closeAfterCurrent no job is queued, but handled still runs so its caller is released.
    if (m_closed) {
        if (job.handled)
            job.handled();
        return;
    }
    m_jobs.push_back({std::move(job), {}, {}});
    // m_starting keeps a run made during startNext, for example by a replayed click, from starting
    // a second loop; the running loop picks that job up.
    if (!m_running && !m_starting)
        startNext();
}

void JobQueue::closeAfterCurrent(std::function<void()> then)
{
    m_closed = true;
    dropQueued();
    if (m_running) {
        m_afterCurrent = std::move(then);
        return;
    }
    if (then)
        then();
}

void JobQueue::startNext()
{
    m_starting = true;
    // Inputs ahead of the first job are delivered and the loop stops once a job starts: for [input
    // A, job J, input B], A is delivered, J starts and B waits for finish.
    while (!m_running && !m_jobs.empty()) {
        Entry entry = std::move(m_jobs.front());
        m_jobs.pop_front();
        if (entry.input) {
            deliver(entry);
            continue;
        }
        Job job = std::move(entry.job);
        m_running = true;
        m_holding = job.hold == InputHold::Hold;
        // If the queue is destroyed before the work ends, done is skipped and handled runs on the
        // worker thread.
        QPointer<JobQueue> self(this);
        m_worker.post([self, work = std::move(job.work), done = std::move(job.done),
                       handled = std::move(job.handled)]() mutable {
            if (work)
                work();
            if (self)
                QMetaObject::invokeMethod(
                    self.data(), [self, done, handled] { self->finish(done, handled); },
                    Qt::QueuedConnection);
            else if (handled)
                handled();
        });
    }
    m_starting = false;
}

// Held input goes to its widget as it came; the filter lets it pass now, as
// nothing runs. What it starts (a click on Apply) holds the input after it.
void JobQueue::deliver(Entry& entry)
{
    if (entry.target)
        QCoreApplication::sendEvent(entry.target.data(), entry.input.get());
}

void JobQueue::finish(const std::function<void()>& done, const std::function<void()>& handled)
{
    // The flags are cleared before done and handled, so a job run from them starts at once.
    m_running = false;
    m_holding = false;
    if (done)
        done();
    if (handled)
        handled();
    emit jobFinished();
    // The close callback replaces starting the next job; anything done queued meanwhile is dropped
    // first.
    if (m_afterCurrent) {
        auto then = std::move(m_afterCurrent);
        m_afterCurrent = nullptr;
        dropQueued();
        then();
        return;
    }
    startNext();
}

void JobQueue::dropQueued()
{
    std::deque<Entry> dropped;
    // The queue is swapped out first, so handled callbacks that queue work touch a fresh deque,
    // not the one being walked.
    dropped.swap(m_jobs);
    for (const Entry& entry : dropped)
        if (entry.job.handled)
            entry.job.handled();
}

void JobQueue::holdInputOf(QWidget* window)
{
    if (m_held.empty())
        QCoreApplication::instance()->installEventFilter(this);
    m_held.emplace_back(window);
}

bool JobQueue::holdsBack(const QObject* watched, const QEvent* event) const
{
    // Only user input to widgets is held, and only while a Hold job runs.
    if (!m_holding || !isUserInput(event) || !watched || !watched->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(watched);
    for (const QPointer<QWidget>& window : m_held)
        if (window && (widget == window || window->isAncestorOf(widget)))
            return true;
    return false;
}

int JobQueue::heldInputCount() const
{
    return int(
        std::count_if(m_jobs.begin(), m_jobs.end(), [](const Entry& e) { return e.input != nullptr; }));
}

bool JobQueue::eventFilter(QObject* watched, QEvent* event)
{
    if (holdsBack(watched, event)) {
        // The original event belongs to Qt and ends after dispatch, hence the clone; after
        // closing, input is swallowed but not kept.
        if (!m_closed)
            m_jobs.push_back({{}, QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void JobQueue::waitForJobs()
{
    // Pumps events so the queued finish calls run; the last processEvents flushes what the final
    // finish posted.
    while (m_running || !m_jobs.empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
}

} // namespace tesmarin::ui
