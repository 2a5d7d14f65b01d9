#include "platform/instancecontrol.h"

#include "platform/processlookup.h"
#include "platform/runtimefolder.h"

#include <QCoreApplication>

#include <utility>
#include <vector>

namespace tesmarin::platform {

namespace {

// The lookup takes the file name without the ".exe" that Windows executables carry.
QString programName(const QString& moduleFileName)
{
#ifdef Q_OS_WIN
    if (moduleFileName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return moduleFileName.chopped(4);
#endif
    return moduleFileName;
}

} // namespace

InstanceControl::InstanceControl(const QString& moduleFileName, QObject* parent)
    : QObject(parent), m_programName(programName(moduleFileName))
{
}

InstanceControl::~InstanceControl()
{
    release();
}

StartDecision InstanceControl::start(const QStringList& argumentsAfterProgramName)
{
    StartDecision decision;
    for (const StartSwitch startSwitch : startSwitches(argumentsAfterProgramName)) {
        if (startSwitch == StartSwitch::Start) {
            decision.autoOpenSuppressed = true;
            continue;
        }
        // "/Kill" with nothing to end is passed over.
        if (const auto other = findOtherInstance()) {
            signalInstance(decision, *other, kKillHandshake);
            decision.outcome = StartOutcome::EndProcess;
            return decision;
        }
    }

    // A lock that exists while no instance of our file name runs (another
    // copy of the program under another name holds it, or its holder died)
    // leaves this process primary, holding the lock without owning it.
    if (m_lock.acquire() == LockState::OpenedExisting) {
        if (const auto other = findOtherInstance()) {
            signalInstance(decision, *other, kOpenHandshake);
            m_lock.release();
            decision.outcome = StartOutcome::EndProcess;
            return decision;
        }
    }
    decision.lock = m_lock.state();
    return decision;
}

bool InstanceControl::markReady(HandshakeServer::Handler handler)
{
    if (!m_server) {
        m_server = new HandshakeServer(std::move(handler), this);
        m_server->setIdleTimeout(m_idleTimeout);
    }
    return m_server->listen(handshakeEndpointName(QCoreApplication::applicationPid()));
}

void InstanceControl::release()
{
    if (m_server)
        m_server->close();
    m_lock.release();
}

// The first other process of our file name, in the order the system lists
// them, that answers handshakes; without one, the first of that name. Any
// process can bear the name (a script, another tool): taking the first would
// send the handshake nowhere while the real instance runs on.
std::optional<qint64> InstanceControl::findOtherInstance() const
{
    const std::vector<long> others = findProcesses(m_programName.toStdString());
    if (others.empty())
        return std::nullopt;
    for (const long pid : others)
        if (handshakeEndpointExists(pid))
            return pid;
    return others.front();
}

// An instance that does not answer yet (still starting) receives nothing; the
// caller ends all the same.
void InstanceControl::signalInstance(StartDecision& decision, qint64 pid, const WindowMessage& message) const
{
    decision.otherProcess = pid;
    decision.sent = message;
    decision.reply = sendHandshake(handshakeEndpointName(pid), message, m_timeouts);
}

} // namespace tesmarin::platform
