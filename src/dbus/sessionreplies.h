#pragma once

// Answers of the session interface's methods, shared by the files that
// implement them.

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

namespace tesmarin::dbus {

inline void sendError(const QDBusConnection& connection, const QDBusMessage& message, const char* name,
                      const QString& text)
{
    connection.send(message.createErrorReply(QString::fromLatin1(name), text));
}

inline void sendReply(const QDBusConnection& connection, const QDBusMessage& message,
                      const QVariantList& values = {})
{
    connection.send(message.createReply(values));
}

// Whether the call's arguments have the method's signature; when not, the
// caller is told what the method takes.
inline bool hasSignature(const QDBusConnection& connection, const QDBusMessage& message,
                         const QString& signature)
{
    if (message.signature() == signature)
        return true;
    connection.send(message.createErrorReply(
        QDBusError::InvalidArgs,
        QStringLiteral("%1 takes (%2), not (%3)").arg(message.member(), signature, message.signature())));
    return false;
}

} // namespace tesmarin::dbus
