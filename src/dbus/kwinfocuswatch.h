#pragma once

// The focus on KDE Plasma: our KWin script (packaging/kwin/focus.js, in the
// program's data folder) runs inside KWin while the program runs and calls
// the session interface's WindowFocus, which pushes here. The script is
// loaded through KWin's scripting interface on the session bus at start()
// and unloaded when the watcher goes. UI thread; the calls to KWin wait at
// most a few seconds each.

#include "platform/focuswatch.h"

#include <QDBusConnection>

namespace tesmarin::dbus {

// The name the script has inside KWin.
inline constexpr char kKWinScriptName[] = "tesmarin-focus";

class KWinFocusWatch final : public platform::PushedFocusWatch
{
    Q_OBJECT

public:
    KWinFocusWatch(QString scriptFile, QDBusConnection bus, QObject* parent = nullptr);
    ~KWinFocusWatch() override;

    bool start() override;
    QString failure() const override { return m_failure; }

private:
    QDBusMessage callScripting(const QString& method, const QVariantList& arguments) const;
    bool runScript(int id) const;

    QString m_scriptFile;
    QDBusConnection m_bus;
    bool m_loaded = false;
    QString m_failure;
};

} // namespace tesmarin::dbus
