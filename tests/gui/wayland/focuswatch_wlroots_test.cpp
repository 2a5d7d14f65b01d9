// The wlroots focus watcher in a headless sway session (headless-sway):
// terminal windows of chosen app ids, the focus moved between them by
// swaymsg, and what the watcher tells read back.

#include "platform/focuswatch_wlroots.h"
#include "swaysession.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <list>
#include <string>
#include <vector>

using namespace tesmarin;
using namespace tesmarin::test;
using autoswitch::FocusedWindow;
using ui::test::waitUntil;

namespace {

class WlrootsFocus : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "run under headless-sway";
        // Every focusChanged is appended to m_told in the order it arrives, so m_told.back() is
        // always the latest report and earlier ones stay for inspection; connecting before start()
        // makes sure the first report is not missed.
        QObject::connect(&m_watch, &platform::FocusWatch::focusChanged,
                         [this](const FocusedWindow& window) { m_told.push_back(window); });
    }

    void TearDown() override
    {
        // Each terminal gets up to 10 s to end after its termination request before the next one
        // is asked.
        for (QProcess& terminal : m_terminals) {
            terminal.terminate();
            terminal.waitForFinished(10000);
        }
        // The next test starts with no window.
        waitUntil([] { return swayViews().empty(); }, 10000);
    }

    QProcess& terminal(const QString& appId, const QString& title, const QStringList& command = {})
    {
        // A std::list keeps each QProcess at a fixed address, so the reference handed back stays
        // valid as more terminals are added; QProcess, being a QObject, cannot be moved as a
        // vector would need.
        QProcess& process = m_terminals.emplace_back();
        // An empty command means startTerminal's own default (sleep 600) rather than an empty list
        // passed on to foot.
        const bool started = command.isEmpty() ? startTerminal(process, appId, title)
                                               : startTerminal(process, appId, title, command);
        // EXPECT, not ASSERT: gtest's ASSERT macros can only be used in functions returning void,
        // and this one returns a reference.
        EXPECT_TRUE(started) << qPrintable(appId);
        return process;
    }

    bool toldAppId(const std::string& appId)
    {
        // Only the most recent report counts, so an earlier report of the same app id does not
        // satisfy a later focus move.
        return waitUntil([&] { return !m_told.empty() && m_told.back().appId == appId; }, 10000);
    }

    // Declared first, so it is destroyed after the terminal list and the report vector.
    platform::WlrootsFocusWatch m_watch;
    std::vector<FocusedWindow> m_told;
    std::list<QProcess> m_terminals;
};

TEST_F(WlrootsFocus, FollowsTheFocusAcrossWindowsOfChosenAppIds)
{
    terminal(QStringLiteral("org.test.Editor"), QStringLiteral("notes"));
    terminal(QStringLiteral("org.test.Game"), QStringLiteral("game"));
    // The watcher starts after both windows exist, so its first report describes the window that
    // already has the focus rather than a focus change.
    ASSERT_TRUE(m_watch.start()) << qPrintable(m_watch.failure());
    EXPECT_EQ(m_watch.backend(), QStringLiteral("wlroots"));
    // The window opened last has the focus already.
    ASSERT_TRUE(toldAppId("org.test.Game"));

    ASSERT_TRUE(swayFocus(QStringLiteral("org.test.Editor")));
    ASSERT_TRUE(toldAppId("org.test.Editor"));
    // Compares the whole report: seen true, the app id, the title "notes", and the two empty
    // strings and the 0 the watcher gives for this window.
    EXPECT_EQ(m_told.back(), (FocusedWindow{true, "org.test.Editor", "", "", "notes", 0}));
    ASSERT_TRUE(swayFocus(QStringLiteral("org.test.Game")));
    ASSERT_TRUE(toldAppId("org.test.Game"));
    EXPECT_EQ(m_told.back().title, "game");
}

TEST_F(WlrootsFocus, FollowsTheTitleOfTheFocusedWindow)
{
    // The terminal sets its title to the line that comes through the pipe.
    QTemporaryDir folder;
    const std::string pipe = folder.filePath(QStringLiteral("title")).toStdString();
    // The FIFO makes the terminal's shell block in read until the test writes a line; 0600 allows
    // only the owner to read and write.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The shell gets the pipe's path as $1 ("sh" is $0), reads one line from it, prints it inside
    // the OSC 2 escape sequence that sets a terminal's window title, then execs sleep to keep the
    // window open.
    terminal(QStringLiteral("org.test.Titled"), QStringLiteral("first"),
             {QStringLiteral("sh"), QStringLiteral("-c"),
              QStringLiteral("read t < \"$1\"; printf '\\033]2;%s\\007' \"$t\"; exec sleep 600"),
              QStringLiteral("sh"), QString::fromStdString(pipe)});
    ASSERT_TRUE(m_watch.start());
    ASSERT_TRUE(toldAppId("org.test.Titled"));
    EXPECT_EQ(m_told.back().title, "first");

    // The temporary stream opens the FIFO, writes one line and closes at the end of the statement,
    // which flushes the line to the waiting shell.
    std::ofstream(pipe) << "second\n";
    // The new title arrives as a fresh report, which must still carry the same app id.
    EXPECT_TRUE(waitUntil([&] { return m_told.back().title == "second"; }, 10000));
    EXPECT_EQ(m_told.back().appId, "org.test.Titled");
}

TEST_F(WlrootsFocus, NoWindowInFrontIsToldAsNotSeen)
{
    QProcess& only = terminal(QStringLiteral("org.test.Only"), QStringLiteral("only"));
    ASSERT_TRUE(m_watch.start());
    ASSERT_TRUE(toldAppId("org.test.Only"));

    // Closing the only window leaves nothing focused, which must be reported with seen set to
    // false.
    only.terminate();
    EXPECT_TRUE(waitUntil([&] { return !m_told.back().seen; }, 10000));
}

TEST_F(WlrootsFocus, ListsTheOpenWindowsByTheirAppIds)
{
    terminal(QStringLiteral("org.test.Editor"), QStringLiteral("notes"));
    terminal(QStringLiteral("org.test.Game"), QStringLiteral("game"));
    ASSERT_TRUE(m_watch.start());
    // listsWindows has to hold before openWindows is asked for the list.
    ASSERT_TRUE(m_watch.listsWindows());
    std::vector<std::string> appIds;
    for (const FocusedWindow& window : m_watch.openWindows())
        appIds.push_back(window.appId);
    // Sorted because the order of openWindows is not part of what is checked.
    std::sort(appIds.begin(), appIds.end());
    EXPECT_EQ(appIds, (std::vector<std::string>{"org.test.Editor", "org.test.Game"}));
}

// A plain test without the fixture, so it needs no SWAYSOCK and starts no terminals.
TEST(WlrootsFocusStart, WithoutTheCompositorItSaysWhy)
{
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    // A display name with no socket behind it makes the connection fail; the failure text must
    // name the display it tried.
    qputenv("WAYLAND_DISPLAY", "no-such-display");
    platform::WlrootsFocusWatch watch;
    EXPECT_FALSE(watch.start());
    EXPECT_TRUE(watch.failure().contains(QStringLiteral("no-such-display"))) << qPrintable(watch.failure());
    // EXPECT does not leave the test, so this restore runs even when a check above fails.
    qputenv("WAYLAND_DISPLAY", display);
}

} // namespace

int main(int argc, char** argv)
{
    // The application object exists for the whole run, before any QProcess or watcher is made;
    // InitGoogleTest then removes gtest's own flags from argc and argv.
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
