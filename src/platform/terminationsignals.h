#pragma once

// The system asking the program to end: SIGTERM (the session ends, a service
// manager stops it), SIGINT (Ctrl+C in a terminal) and SIGHUP (its terminal
// went away). The handler only writes a byte to a pipe; a socket notifier
// reads it on the UI thread, where the owner runs the exit sequence as the
// KILL handshake does. A second signal after the first ends the process at
// once, as it would have without the program's handler.
// Windows: nothing is watched (the session's end reaches the window as a
// message of its own).
//
// Threads: UI thread; one object per process.

#include <QObject>

#include <memory>

namespace tesmarin::platform {

class TerminationSignals final : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the system's default handling back.
    ~TerminationSignals() override;

    // Whether the signals are being watched.
    bool isWatching() const;

signals:
    // Once, for the first of the signals to arrive.
    void terminationRequested(int signalNumber);

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

} // namespace tesmarin::platform
