/*
 * Builds the session's focus watcher for the chosen backend: GNOME and KDE get watchers fed by
 * pushes through the session interface, and any other backend gets the platform's own.
 */
#include "dbus/focuswatches.h"

#include "dbus/kwinfocuswatch.h"

namespace tesmarin::dbus {

std::unique_ptr<platform::FocusWatch> createFocusWatch(platform::FocusBackend backend,
                                                       const QString& moduleFolder, QObject* parent)
{
    switch (backend) {
    case platform::FocusBackend::Gnome:
        return std::make_unique<platform::PushedFocusWatch>(QStringLiteral("gnome"), parent);
    case platform::FocusBackend::Kde:
        // KDE's watcher loads kwin/focus.js from the data folder through KWin on the session bus,
        // and only when start() is called.
        return std::make_unique<KWinFocusWatch>(moduleFolder + QStringLiteral("/kwin/focus.js"),
                                                QDBusConnection::sessionBus(), parent);
    default:
        return platform::createSystemFocusWatch(backend, parent);
    }
}

} // namespace tesmarin::dbus
