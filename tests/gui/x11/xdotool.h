#pragma once

// xdotool types into the windows of a test as a person would, through the X
// server (scripts/setup installs it).

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>

namespace tesmarin::ui::test {

inline QString xdotoolProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

// Runs xdotool with these arguments to its end: its exit code.
inline int xdotool(const QStringList& arguments)
{
    return QProcess::execute(xdotoolProgram(), arguments);
}

// Keys go to the window under the pointer when no window manager runs.
inline bool pointInto(const QWidget& window)
{
    return xdotool({"mousemove", "--window", QString::number(window.winId()), "10", "10"}) == 0;
}

} // namespace tesmarin::ui::test
