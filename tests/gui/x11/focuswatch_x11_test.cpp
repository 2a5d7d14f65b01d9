// The X11 focus watcher on a real X server (Xvfb) under a real window
// manager (openbox): windows of chosen classes made by the test, the focus
// moved between them by xdotool as a pager moves it, and what the watcher
// tells read back.

#include "gui/waituntil.h"
#include "platform/focuswatch_x11.h"
#include "x11client.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace tesmarin;
using autoswitch::FocusedWindow;
using test::activate;
using test::TestClient;
using ui::test::waitUntil;

namespace {

std::string describe(const std::vector<FocusedWindow>& told)
{
    std::string text = "told:";
    for (const FocusedWindow& window : told)
        text += " [" + std::string(window.seen ? "seen " : "not seen ") + window.wmInstance + "." +
                window.wmClass + " \"" + window.title + "\"]";
    return text;
}

class X11Focus : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_windowManager = new QProcess;
        s_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    }
    static void TearDownTestSuite()
    {
        s_windowManager->terminate();
        s_windowManager->waitForFinished(10000);
        delete s_windowManager;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_client.connected()) << "run under xvfb-run";
        ASSERT_TRUE(s_windowManager->waitForStarted(10000))
            << "openbox is needed (scripts/setup installs it)";
        ASSERT_TRUE(waitUntil([this] { return m_client.windowManagerRuns(); }, 10000));
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
        QObject::connect(&m_watch, &platform::FocusWatch::focusChanged,
                         [this](const FocusedWindow& window) { m_told.push_back(window); });
    }

    // Makes a window and waits until the window manager manages it.
    // Gives the window the focus and waits until it has it: the window
    // manager has then done what it does of itself for the windows made
    // before (such as focusing a new one), and the focus moves only when the
    // test moves it.
    void settleOn(std::uint32_t window)
    {
        ASSERT_TRUE(activate(window));
        ASSERT_TRUE(waitUntil([&] { return m_client.activeWindow() == window; }, 10000));
    }

    std::uint32_t managedWindow(const std::string& instance, const std::string& windowClass,
                                const std::string& title, std::uint32_t pid = 4242)
    {
        const std::uint32_t window = m_client.window(instance, windowClass, title, pid);
        EXPECT_TRUE(m_client.waitManaged(window));
        return window;
    }

    bool toldClass(const std::string& windowClass)
    {
        return waitUntil([&] { return !m_told.empty() && m_told.back().wmClass == windowClass; }, 10000);
    }

    TestClient m_client;
    platform::X11FocusWatch m_watch;
    std::vector<FocusedWindow> m_told;
    static inline QProcess* s_windowManager = nullptr;
};

TEST_F(X11Focus, FollowsTheActiveWindowAcrossWindowsOfChosenClasses)
{
    const std::uint32_t editor = managedWindow("notes", "Editor", "notes.txt – Editor", 4242);
    const std::uint32_t game = managedWindow("game.exe", "Game", "Game", 4343);
    settleOn(game);
    ASSERT_TRUE(m_watch.start()) << qPrintable(m_watch.failure());
    EXPECT_EQ(m_watch.backend(), QStringLiteral("x11"));

    ASSERT_TRUE(activate(editor));
    ASSERT_TRUE(toldClass("Editor"));
    EXPECT_EQ(m_told.back(), (FocusedWindow{true, "", "Editor", "notes", "notes.txt – Editor", 4242}));
    ASSERT_TRUE(activate(game));
    ASSERT_TRUE(toldClass("Game"));
    EXPECT_EQ(m_told.back(), (FocusedWindow{true, "", "Game", "game.exe", "Game", 4343}));
    ASSERT_TRUE(activate(editor));
    EXPECT_TRUE(toldClass("Editor"));
}

TEST_F(X11Focus, FollowsTheTitleOfTheFocusedWindowAndNoOther)
{
    const std::uint32_t editor = managedWindow("notes", "Editor", "first");
    const std::uint32_t other = managedWindow("other", "Other", "other");
    settleOn(other);
    ASSERT_TRUE(m_watch.start());
    ASSERT_TRUE(activate(editor));
    ASSERT_TRUE(toldClass("Editor"));
    const std::size_t before = m_told.size();

    // In this order: anything told of the other window would come first.
    m_client.setTitle(other, "not in front");
    m_client.setTitle(editor, "second");
    ASSERT_TRUE(waitUntil([&] { return m_told.back().title == "second"; }, 10000));
    ASSERT_EQ(m_told.size(), before + 1) << describe(m_told);
    EXPECT_EQ(m_told.back().wmClass, "Editor");
}

TEST_F(X11Focus, SaysWhenEachChangeCameFromTheXServer)
{
    // The settle time counts from there: after the request, not after the
    // telling (describing the window waits for the X server in between).
    using Clock = std::chrono::steady_clock;
    const std::uint32_t editor = managedWindow("notes", "Editor", "notes");
    const std::uint32_t other = managedWindow("other", "Other", "other");
    settleOn(other);
    ASSERT_TRUE(m_watch.start());
    std::vector<std::pair<Clock::time_point, Clock::time_point>> times; // came, told
    QObject following;
    QObject::connect(&m_watch, &platform::FocusWatch::focusChanged, &following,
                     [&] { times.emplace_back(m_watch.changedAt(), Clock::now()); });

    const Clock::time_point requested = Clock::now();
    ASSERT_TRUE(activate(editor));
    ASSERT_TRUE(toldClass("Editor"));
    m_client.setTitle(editor, "renamed");
    ASSERT_TRUE(waitUntil([&] { return m_told.back().title == "renamed"; }, 10000));
    ASSERT_GE(times.size(), 2u);
    for (const auto& [came, told] : times) {
        EXPECT_GE(came, requested);
        EXPECT_LE(came, told);
    }
}

TEST_F(X11Focus, AWindowWhoseClassComesLateIsToldWhenItComes)
{
    const std::uint32_t late = managedWindow("", "", "starting");
    settleOn(late);
    ASSERT_TRUE(m_watch.start());
    ASSERT_TRUE(activate(late));
    // Without a class there is no name to match: not seen, yet.
    ASSERT_TRUE(waitUntil([&] { return !m_told.empty() && m_told.back().title == "starting"; }, 10000));
    EXPECT_FALSE(m_told.back().seen);

    m_client.setClass(late, "late", "Late");
    ASSERT_TRUE(toldClass("Late"));
    EXPECT_TRUE(m_told.back().seen);
    EXPECT_EQ(m_told.back().wmInstance, "late");
}

TEST_F(X11Focus, NothingInFrontIsToldAsNotSeen)
{
    const std::uint32_t only = managedWindow("only", "Only", "only");
    settleOn(only);
    ASSERT_TRUE(m_watch.start());
    ASSERT_TRUE(activate(only));
    ASSERT_TRUE(toldClass("Only"));

    m_client.destroy(only);
    EXPECT_TRUE(waitUntil([&] { return !m_told.back().seen; }, 10000)) << describe(m_told);
}

TEST_F(X11Focus, ListsTheOpenWindowsByTheirClasses)
{
    managedWindow("notes", "Editor", "notes");
    managedWindow("game.exe", "Game", "Game");
    managedWindow("", "", "no class");
    ASSERT_TRUE(m_watch.start());
    ASSERT_TRUE(m_watch.listsWindows());
    std::vector<std::string> classes;
    for (const FocusedWindow& window : m_watch.openWindows())
        classes.push_back(window.wmClass);
    EXPECT_EQ(classes, (std::vector<std::string>{"Editor", "Game"}));
}

TEST(X11FocusStart, WithoutAnXServerItSaysWhy)
{
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9999");
    platform::X11FocusWatch watch;
    EXPECT_FALSE(watch.start());
    EXPECT_TRUE(watch.failure().contains(QStringLiteral(":9999"))) << qPrintable(watch.failure());
    qputenv("DISPLAY", display);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
