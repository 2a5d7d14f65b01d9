#pragma once

// The headless sway session a Wayland test runs in (headless-sway starts it):
// its windows as swaymsg reports them, and commands to it.

#include "gui/waituntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <functional>
#include <vector>

namespace tesmarin::test {

// Runs swaymsg with these arguments; its raw output, empty when it failed.
inline QByteArray swaymsg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-r")} + arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// sway's windows ("views"): the containers that hold an app id.
inline std::vector<QJsonObject> swayViews()
{
    std::vector<QJsonObject> views;
    const std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& node) {
        if (node.contains(QStringLiteral("app_id")) && !node.value(QStringLiteral("app_id")).isNull())
            views.push_back(node);
        for (const char* children : {"nodes", "floating_nodes"})
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")})).object());
    return views;
}

// The window of this app id; empty when there is none.
inline QJsonObject swayView(const QString& appId)
{
    for (const QJsonObject& view : swayViews())
        if (view.value(QStringLiteral("app_id")).toString() == appId)
            return view;
    return {};
}

// The app id of the window with the keyboard focus; empty for none.
inline QString swayFocusedAppId()
{
    for (const QJsonObject& view : swayViews())
        if (view.value(QStringLiteral("focused")).toBool())
            return view.value(QStringLiteral("app_id")).toString();
    return {};
}

// Moves the keyboard focus to the window of this app id.
inline bool swayFocus(const QString& appId)
{
    return !swaymsg({QStringLiteral("[app_id=\"%1\"] focus").arg(appId)}).isEmpty();
}

// A terminal window with this app id and title, for the focus to move to;
// it runs until the process is ended (or the session ends).
inline bool startTerminal(QProcess& terminal, const QString& appId, const QString& title,
                          const QStringList& command = {QStringLiteral("sleep"), QStringLiteral("600")})
{
    terminal.start(QStringLiteral("foot"),
                   QStringList{QStringLiteral("--app-id=") + appId, QStringLiteral("--title=") + title} +
                       command);
    return terminal.waitForStarted(10000) &&
           ui::test::waitUntil([&] { return !swayView(appId).isEmpty(); }, 20000);
}

} // namespace tesmarin::test
