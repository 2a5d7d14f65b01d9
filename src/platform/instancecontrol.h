#pragma once

// Single instance: the start switches, the instance lock, the handshake with a
// running instance of the same executable file name, and this instance's own
// handshake endpoint. Lives on the UI thread.
//
// Start-up: start() decides; the caller ends the process with exit code 0 when
// told to (after the handshake it already sent), else goes on as the primary
// instance, starts the companion (shell.h) and later calls markReady() once
// its main window can answer. The exit sequence calls release().

#include "platform/commandline.h"
#include "platform/handshake.h"
#include "platform/instancelock.h"
#include "platform/messages.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tesmarin::platform {

enum class StartOutcome
{
    Primary,    // go on starting
    EndProcess, // a running instance was told to open or to end: end with exit code 0
};

struct StartDecision
{
    StartOutcome outcome = StartOutcome::Primary;
    bool autoOpenSuppressed = false;    // "/Start" was given
    LockState lock = LockState::None;   // as held by a primary instance
    std::optional<qint64> otherProcess; // the running instance found and signalled
    std::optional<WindowMessage> sent;  // the handshake sent to it
    std::optional<std::uint32_t> reply; // its answer; nullopt when it did not answer
};

class InstanceControl : public QObject
{
    Q_OBJECT

public:
    // moduleFileName: the running executable's file name; other instances are
    // the processes of that file name.
    explicit InstanceControl(const QString& moduleFileName, QObject* parent = nullptr);
    ~InstanceControl() override;

    // The start switches in order, then the lock and the handshake.
    StartDecision start(const QStringList& argumentsAfterProgramName);

    // From now on a later start's OPEN and "/Kill"'s KILL reach handler (see
    // HandshakeServer). False when no endpoint can be opened: this instance
    // then simply answers nothing.
    bool markReady(HandshakeServer::Handler handler);

    // Stops answering handshakes and lets go of the lock.
    void release();

    LockState lockState() const { return m_lock.state(); }
    bool isReady() const { return m_server && m_server->isListening(); }

    // For tests: how long the handshakes wait and how long an idle peer may stay.
    void setHandshakeTimeouts(HandshakeTimeouts timeouts) { m_timeouts = timeouts; }
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }

private:
    std::optional<qint64> findOtherInstance() const;
    void signalInstance(StartDecision& decision, qint64 pid, const WindowMessage& message) const;

    QString m_programName;
    InstanceLock m_lock;
    HandshakeServer* m_server = nullptr;
    HandshakeTimeouts m_timeouts;
    std::chrono::milliseconds m_idleTimeout = HandshakeServer::kDefaultIdleTimeout;
};

} // namespace tesmarin::platform
