#pragma once

// The one queue through which the GUI does its keyboard work: the main window,
// the editors, the lighting panel and the dialogs hand in jobs, which run one
// at a time, in the order given, on a worker thread, so the UI thread never
// waits for the keyboard. While a job runs, the user's input to the windows
// registered with holdInputOf() is held back and the windows keep painting;
// once the job is done the held input is delivered, in the order it came and
// in turn with the jobs queued meanwhile, as a window that was busy would
// take it from its message queue.
//
// Threads: every member is called on the UI thread. A job's `work` runs on
// the worker; `done` and `handled` run afterwards on the UI thread.

#include "device/serialworker.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tesmarin::ui {

// Whether the user's input waits while the job runs. Jobs whose result the
// user already sees (a lighting write shows the new value at once) let input
// pass, so a drag or a burst of clicks is not lost.
enum class InputHold
{
    Hold,
    Pass,
};

struct Job
{
    std::function<void()> work; // on the worker
    std::function<void()> done; // afterwards, on the UI thread
    // Last, also when the job is dropped: a sender waiting for its message to
    // be handled goes on.
    std::function<void()> handled;
    InputHold hold = InputHold::Hold;
};

class JobQueue final : public QObject
{
    Q_OBJECT

public:
    explicit JobQueue(QObject* parent = nullptr);
    // Jobs still queued are dropped; the one running finishes first.
    ~JobQueue() override;

    // Queues the job; once the queue is closed it is dropped at once.
    void run(Job job);
    bool isRunning() const { return m_running; }
    bool isClosed() const { return m_closed; }
    // The job under way finishes, queued jobs are dropped, then `then` runs
    // (at once when nothing runs). Later jobs are dropped as they come.
    void closeAfterCurrent(std::function<void()> then);

    // The user's input to this window and its children is held while a job
    // that holds input runs, and delivered after it.
    void holdInputOf(QWidget* window);
    // Whether the event is input to a held window that a running job holds back.
    bool holdsBack(const QObject* watched, const QEvent* event) const;
    // Input events held and not yet delivered.
    int heldInputCount() const;

    // Until the queue is empty and the worker idle (tests, benchmarks).
    void waitForJobs();

signals:
    // A job's keyboard work and its UI steps are done (not for dropped jobs).
    void jobFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A job, or input held while one ran: delivered on the UI thread when its
    // turn comes (target null: its widget is gone, it is dropped).
    struct Entry
    {
        Job job;
        QPointer<QObject> target;
        std::unique_ptr<QEvent> input;
    };

    void startNext();
    void deliver(Entry& entry);
    void finish(const std::function<void()>& done, const std::function<void()>& handled);
    void dropQueued();

    device::SerialWorker m_worker;
    std::deque<Entry> m_jobs;
    std::vector<QPointer<QWidget>> m_held;
    std::function<void()> m_afterCurrent;
    bool m_running = false;
    bool m_holding = false; // the running job holds input
    bool m_closed = false;
    bool m_starting = false; // inside startNext: a job run() meanwhile waits its turn
};

} // namespace tesmarin::ui
