#include "dbus/activation.h"

#include "dbus/sessionnames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tesmarin::dbus {

namespace {

// Long enough for a busy program, short enough that a hung one does not keep
// the new start waiting (it then goes on with the handshake).
constexpr int kActivateTimeoutMs = 5000;

} // namespace

QString launcherActivationToken()
{
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

bool activateRunningProgram(const QString& token)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kServiceName)))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName), QString::fromLatin1(kRootPath),
                                       QString::fromLatin1(kManagerInterface), QStringLiteral("Activate"));
    call << token;
    return bus.call(call, QDBus::Block, kActivateTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace tesmarin::dbus
