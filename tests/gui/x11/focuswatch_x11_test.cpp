// The X11 focus watcher on a real X server (Xvfb) under a real window
// manager (openbox): windows of chosen classes made by the test, the focus
// moved between them by xdotool as a pager moves it, and what the watcher
// tells read back.

#include "gui/waituntil.h"
#include "platform/focuswatch_x11.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace tesmarin;
using autoswitch::FocusedWindow;
using ui::test::waitUntil;

namespace {

// The test's own client of the X server: it makes the windows the focus
// moves between, as programs make theirs.
class TestClient
{
public:
    TestClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_utf8 = atom("UTF8_STRING");
    }
    ~TestClient()
    {
        for (const std::uint32_t window : m_windows)
            xcb_destroy_window(m_connection, window);
        xcb_disconnect(m_connection);
    }

    bool connected() const { return !xcb_connection_has_error(m_connection); }

    std::uint32_t atom(const std::string& name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.c_str()),
            nullptr);
        const std::uint32_t id = reply ? reply->atom : 0;
        std::free(reply);
        return id;
    }

    // A mapped window; an empty class leaves WM_CLASS unset.
    std::uint32_t window(const std::string& instance, const std::string& windowClass,
                         const std::string& title, std::uint32_t pid)
    {
        const std::uint32_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!windowClass.empty())
            setClass(window, instance, windowClass);
        setTitle(window, title);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        m_windows.push_back(window);
        return window;
    }

    void setClass(std::uint32_t window, const std::string& instance, const std::string& windowClass)
    {
        const std::string value = instance + '\0' + windowClass + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                            8, std::uint32_t(value.size()), value.data());
        xcb_flush(m_connection);
    }

    void setTitle(std::uint32_t window, const std::string& title)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), m_utf8, 8,
                            std::uint32_t(title.size()), title.data());
        xcb_flush(m_connection);
    }

    void destroy(std::uint32_t window)
    {
        xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
        std::erase(m_windows, window);
    }

    // Whether the window manager has taken the window under its care.
    bool managed(std::uint32_t window)
    {
        auto* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
            nullptr);
        bool found = false;
        if (reply && reply->format == 32) {
            const auto* ids = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                found = found || ids[i] == window;
        }
        std::free(reply);
        return found;
    }

private:
    xcb_connection_t* m_connection;
    std::uint32_t m_root = 0, m_utf8 = 0;
    std::vector<std::uint32_t> m_windows;
};

std::string describe(const std::vector<FocusedWindow>& told)
{
    std::string text = "told:";
    for (const FocusedWindow& window : told)
        text += " [" + std::string(window.seen ? "seen " : "not seen ") + window.wmInstance + "." +
                window.wmClass + " \"" + window.title + "\"]";
    return text;
}

// Moves the focus as a pager or task bar asks the window manager to.
bool activate(std::uint32_t window)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowactivate"), QString::number(window)}) == 0;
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
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
        QObject::connect(&m_watch, &platform::FocusWatch::focusChanged,
                         [this](const FocusedWindow& window) { m_told.push_back(window); });
    }

    // Makes a window and waits until the window manager manages it.
    std::uint32_t managedWindow(const std::string& instance, const std::string& windowClass,
                                const std::string& title, std::uint32_t pid = 4242)
    {
        const std::uint32_t window = m_client.window(instance, windowClass, title, pid);
        EXPECT_TRUE(waitUntil([&] { return m_client.managed(window); }, 10000));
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

TEST_F(X11Focus, AWindowWhoseClassComesLateIsToldWhenItComes)
{
    const std::uint32_t late = managedWindow("", "", "starting");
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
