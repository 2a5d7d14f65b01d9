#pragma once

// Watches a firmware updater the program started: the keyboard waits in its
// loader until the updater has written it, so an updater that fails, or one
// that ends without the keyboard coming back, leaves the user with no
// keyboard and no word why. The watch tells the user what happened and what
// to do: run the update again, or unplug the keyboard and plug it in again.
//
// An updater still running when the program ends is left running: stopping
// it half way through a write could leave the keyboard without firmware.
//
// UI thread only.

#include "ui/common/dialoghost.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class QProcess;
class QTimer;

namespace tesmarin::ui {

class UpdaterWatch final : public QObject
{
    Q_OBJECT

public:
    // How long after an updater that succeeded the keyboard has to come back.
    static constexpr std::chrono::milliseconds kComeBackTime{20000};

    // `host` gives the messages' texts and prompter; `window` is their parent.
    UpdaterWatch(QWidget* window, DialogHost host, std::chrono::milliseconds comeBackTime = kComeBackTime);
    ~UpdaterWatch() override;

    // Starts the updater in `folder` (when it is one), with no arguments.
    // False when it cannot be started.
    bool start(const QString& program, const QString& folder);
    bool isRunning() const;
    // The keyboard is there again (it arrived and was read).
    void keyboardArrived();

private:
    void finished(int exitCode, bool crashed);
    void tell(const QString& text);

    QWidget* m_window;
    DialogHost m_host;
    std::chrono::milliseconds m_comeBackTime;
    QPointer<QProcess> m_process;
    QTimer* m_comeBack;
    bool m_keyboardBack = false;
};

} // namespace tesmarin::ui
