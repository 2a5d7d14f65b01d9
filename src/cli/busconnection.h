#pragma once

// What the tool's clients of the session interface share: whether a session
// bus is there to reach, the application object QtDBus needs, and an error
// reply as the tool reports it.

#include "buskeyboard.h"

#include <QDBusMessage>
#include <QString>

namespace tesmarin::cli {

// Whether a session bus can be reached without starting one: its address is
// known, or the user's runtime folder holds its socket.
bool sessionBusKnown();
// Makes the application object once (QtDBus runs its connections from its thread).
void makeApplication();
BusResult resultOf(const QDBusMessage& reply);
// A name of the interface (its constants are Latin-1) as QtDBus takes it.
inline QString name(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace tesmarin::cli
