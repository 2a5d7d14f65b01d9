// A stand-in for the program's start-up: runs the instance control the way
// the program does and reports on stdout, one line per event, what it decided
// and what it received.
//
//   instance_probe [--never-ready] [--events PREFIX] [ARGUMENTS...]
//
// Lines: "decision primary|end", "lock created|opened|none", "suppressed 0|1",
// "sent OPEN|KILL to PID", "reply N|none", "ready", "received OPEN|KILL",
// "events OPEN OWN" (a primary given --events creates the named events under
// PREFIX, as the main window does, and says how many it has and made),
// "exit". A primary instance ends on KILL, or by itself after two minutes so
// that a failed test leaves nothing running.

#include "platform/instancecontrol.h"
#include "platform/namedevents.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace tesmarin::platform;

namespace {

constexpr int kLifetimeMs = 120000;

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

const char* lockName(LockState state)
{
    switch (state) {
    case LockState::Created:
        return "created";
    case LockState::OpenedExisting:
        return "opened";
    case LockState::None:
        break;
    }
    return "none";
}

const char* messageName(const WindowMessage& message)
{
    return message == kKillHandshake ? "KILL" : message == kOpenHandshake ? "OPEN" : "other";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // A main window that never gets as far as answering handshakes.
    const bool neverReady = !arguments.isEmpty() && arguments.front() == QLatin1String("--never-ready");
    if (neverReady)
        arguments.removeFirst();
    QString eventPrefix;
    if (arguments.size() >= 2 && arguments.front() == QLatin1String("--events")) {
        eventPrefix = arguments[1];
        arguments.remove(0, 2);
    }

    InstanceControl instance(modulePaths().moduleFileName);
    const StartDecision decision = instance.start(arguments);
    say(QStringLiteral("suppressed %1").arg(decision.autoOpenSuppressed ? 1 : 0));
    if (decision.sent)
        say(QStringLiteral("sent %1 to %2").arg(messageName(*decision.sent)).arg(*decision.otherProcess));
    if (decision.sent)
        say(decision.reply ? QStringLiteral("reply %1").arg(*decision.reply) : QStringLiteral("reply none"));
    if (decision.outcome == StartOutcome::EndProcess) {
        say(QStringLiteral("decision end"));
        return 0;
    }
    say(QStringLiteral("decision primary"));
    say(QStringLiteral("lock %1").arg(lockName(decision.lock)));
    NamedEvents events(eventPrefix.toStdString(),
                       decision.lock == LockState::Created ? ExistingEvents::Replace : ExistingEvents::Open);
    if (!eventPrefix.isEmpty()) {
        events.create();
        int own = 0;
        for (int number = 1; number <= kNamedEventCount; ++number)
            own += events.isOwnName(number) ? 1 : 0;
        say(QStringLiteral("events %1 %2").arg(events.openCount()).arg(own));
    }

    const auto handler = [&instance](const WindowMessage& message) -> std::uint32_t {
        say(QStringLiteral("received %1").arg(messageName(message)));
        if (message == kKillHandshake) {
            instance.release();
            QCoreApplication::quit();
        }
        return 0;
    };
    // Ready once the event loop runs, as a main window is after its initialisation.
    if (!neverReady) {
        QTimer::singleShot(0, &instance, [&instance, handler] {
            if (instance.markReady(handler))
                say(QStringLiteral("ready"));
        });
    }
    QTimer::singleShot(kLifetimeMs, &app, &QCoreApplication::quit);
    const int result = app.exec();
    instance.release();
    events.close();
    say(QStringLiteral("exit"));
    return result;
}
