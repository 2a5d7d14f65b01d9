#pragma once

// The running program's session interface called from a test that started
// the program as a process of its own: plain calls, properties, and the
// rules of the profile that follows the application in front.

#include "dbus/sessionnames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace tesmarin::ui::test {

inline QDBusMessage busCall(const QString& service, const QString& path, const QString& interface,
                            const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

inline QVariant busProperty(const QString& service, const QString& path, const QString& interface,
                            const QString& property)
{
    const QDBusMessage reply = busCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"), {interface, property});
    return reply.type() == QDBusMessage::ReplyMessage
               ? qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant()
               : QVariant();
}

inline QVariant managerProperty(const QString& property)
{
    return busProperty(QString::fromLatin1(dbus::kServiceName), QString::fromLatin1(dbus::kRootPath),
                       QString::fromLatin1(dbus::kManagerInterface), property);
}

// The keyboard's active profile (1-3) as the program holds it; 0 for none.
inline unsigned activeProfile()
{
    return busProperty(QString::fromLatin1(dbus::kServiceName), QString::fromLatin1(dbus::kKeyboardPath),
                       QString::fromLatin1(dbus::kKeyboardInterface), QStringLiteral("ActiveProfile"))
        .toUInt();
}

inline bool callManager(const QString& method, const QVariantList& arguments)
{
    return busCall(QString::fromLatin1(dbus::kServiceName), QString::fromLatin1(dbus::kRootPath),
                   QString::fromLatin1(dbus::kManagerInterface), method, arguments)
               .type() == QDBusMessage::ReplyMessage;
}

// A rule for any title of the application at the end of the list.
inline bool addRule(const QString& application, unsigned profile)
{
    return callManager(QStringLiteral("AddRule"), {application, QString(), profile});
}

inline bool setAutoSwitch(bool on)
{
    return callManager(QStringLiteral("SetAutoSwitch"), {on});
}

} // namespace tesmarin::ui::test
