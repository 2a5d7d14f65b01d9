#include "ui/common/jobqueue.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <thread>

namespace tesmarin::ui {

namespace {

bool isUserInput(const QEvent* event)
{
    // A release passes: it ends a drag begun before the job, and clicks
    // nothing whose press was held back.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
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
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    dropQueued();
}

void JobQueue::run(Job job)
{
    if (m_closed) {
        if (job.handled)
            job.handled();
        return;
    }
    m_jobs.push_back(std::move(job));
    if (!m_running)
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
    // A `done` that queues a job has started it already.
    if (m_running || m_jobs.empty())
        return;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_running = true;
    m_holding = job.hold == InputHold::Hold;
    QPointer<JobQueue> self(this);
    m_worker.post([self, work = std::move(job.work), done = std::move(job.done),
                   handled = std::move(job.handled)]() mutable {
        if (work)
            work();
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, done, handled] { self->finish(done, handled); }, Qt::QueuedConnection);
        else if (handled)
            handled();
    });
}

void JobQueue::finish(const std::function<void()>& done, const std::function<void()>& handled)
{
    m_running = false;
    m_holding = false;
    if (done)
        done();
    if (handled)
        handled();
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
    std::deque<Job> dropped;
    dropped.swap(m_jobs);
    for (const Job& job : dropped)
        if (job.handled)
            job.handled();
}

void JobQueue::holdInputOf(QWidget* window)
{
    if (m_held.empty())
        QCoreApplication::instance()->installEventFilter(this);
    m_held.emplace_back(window);
}

bool JobQueue::holdsBack(const QObject* watched, const QEvent* event) const
{
    if (!m_holding || !isUserInput(event) || !watched || !watched->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(watched);
    for (const QPointer<QWidget>& window : m_held)
        if (window && (widget == window || window->isAncestorOf(widget)))
            return true;
    return false;
}

bool JobQueue::eventFilter(QObject* watched, QEvent* event)
{
    if (holdsBack(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}

void JobQueue::waitForJobs()
{
    while (m_running || !m_jobs.empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
}

} // namespace tesmarin::ui
