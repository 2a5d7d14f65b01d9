/*
 * Follows an updater process that the update dialog started. start launches it with forwarded
 * output, waits until it runs and connects its finished signal. A crash or non-zero exit is
 * reported at once. A clean exit starts a single-shot timer, and if keyboardArrived has not been
 * called when it fires, the user is told the keyboard is not back. keyboardArrived stops that
 * timer at any moment.
 */
#include "ui/firmware/updaterwatch.h"

#include "ui/common/prompter.h"
#include "ui/common/uitexts.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace tesmarin::ui {

UpdaterWatch::UpdaterWatch(QWidget* window, DialogHost host, std::chrono::milliseconds comeBackTime)
    : QObject(window), m_window(window), m_host(std::move(host)), m_comeBackTime(comeBackTime),
      m_comeBack(new QTimer(this))
{
    m_comeBack->setSingleShot(true);
    connect(m_comeBack, &QTimer::timeout, this, [this] {
        if (!m_keyboardBack)
            tell(m_host.text("UPDATE_NOT_BACK"));
    });
}

UpdaterWatch::~UpdaterWatch()
{
    // Left to finish on its own: QProcess would stop it with the program.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Cut loose from this object, so its finished signal reaches nothing here and the QProcess
        // destructor never runs for it.
        m_process->disconnect(this);
        m_process->setParent(nullptr);
        m_process.clear();
    }
}

bool UpdaterWatch::start(const QString& program, const QString& folder)
{
    // Only one updater at a time; an earlier process that has finished is deleted below.
    if (isRunning())
        return false;
    delete m_process;
    auto* process = new QProcess(this);
    process->setProgram(program);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        process->setWorkingDirectory(folder);
    // Its output is its own, as for a program started from a desktop.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    m_process = process;
    m_keyboardBack = false;
    m_comeBack->stop();
    connect(process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        finished(exitCode, status == QProcess::CrashExit);
    });
    return true;
}

bool UpdaterWatch::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void UpdaterWatch::keyboardArrived()
{
    m_keyboardBack = true;
    m_comeBack->stop();
}

void UpdaterWatch::finished(int exitCode, bool crashed)
{
    if (crashed || exitCode != 0) {
        m_comeBack->stop();
        // A crash is reported as exit code -1 in the message.
        tell(fillText(m_host.text("UPDATE_FAILED"), QString::number(crashed ? -1 : exitCode)));
        return;
    }
    if (!m_keyboardBack)
        m_comeBack->start(m_comeBackTime);
}

void UpdaterWatch::tell(const QString& text)
{
    m_host.prompter->inform(m_window, text);
}

} // namespace tesmarin::ui
