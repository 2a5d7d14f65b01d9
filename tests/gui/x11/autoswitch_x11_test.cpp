// The program as it ships on a real X server (Xvfb) under a window manager
// (openbox), on a session bus of its own: windows of chosen classes made by
// the test, the focus moved between them by xdotool, and the emulated
// keyboard's active profile read back through the program's interface.

#include "gui/programbus.h"
#include "gui/waituntil.h"
#include "x11client.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using test::activate;
using test::TestClient;

namespace {

class X11Session : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_windowManager = new QProcess;
        s_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        s_program = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        // The rules' file and the settings are the program's own.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), s_folder->filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("HOME"), s_folder->path());
        // A runtime folder of its own: the program runs once per folder, and
        // another test's program may run meanwhile.
        const QString runtime = s_folder->filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.remove(QStringLiteral("TESMARIN_EMULATE"));
        s_program->setProcessEnvironment(environment);
        s_program->setProcessChannelMode(QProcess::ForwardedChannels);
        s_program->start(
            qEnvironmentVariable("TESMARIN_BIN_DIR") + QStringLiteral("/tesmarin"),
            {QStringLiteral("--emulate=") + s_folder->filePath(QStringLiteral("keyboard.json"))});
    }

    static void TearDownTestSuite()
    {
        for (QProcess* process : {s_program, s_windowManager}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(10000);
            }
            delete process;
        }
        delete s_folder;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_client.connected()) << "run under xvfb-run";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(s_windowManager->waitForStarted(10000))
            << "openbox is needed (scripts/setup installs it)";
        ASSERT_TRUE(waitUntil([this] { return m_client.windowManagerRuns(); }, 10000));
        ASSERT_TRUE(s_program->waitForStarted(10000));
        // The emulated keyboard arrives at once.
        ASSERT_TRUE(waitUntil([] { return activeProfile() != 0; }, 30000)) << "the program did not come up";
    }

    // Gives the window the focus and waits until it has it: the window
    // manager has then done what it does of itself for the windows made
    // before (such as focusing a new one), and the focus moves only when the
    // test moves it.
    void settleOn(std::uint32_t window)
    {
        ASSERT_TRUE(activate(window));
        ASSERT_TRUE(waitUntil([&] { return m_client.activeWindow() == window; }, 10000));
    }

    std::uint32_t managedWindow(const std::string& instance, const std::string& windowClass)
    {
        const std::uint32_t window = m_client.window(instance, windowClass, windowClass, 4242);
        EXPECT_TRUE(m_client.waitManaged(window));
        return window;
    }

    TestClient m_client;
    static inline QTemporaryDir* s_folder = nullptr;
    static inline QProcess* s_windowManager = nullptr;
    static inline QProcess* s_program = nullptr;
};

TEST_F(X11Session, FocusingAWindowOfAClassWithARuleSwitchesTheKeyboardsProfile)
{
    EXPECT_EQ(managerProperty(QStringLiteral("FocusBackend")).toString(), QStringLiteral("x11"));
    // One rule by the class, one by the instance, in another case than the window's.
    ASSERT_TRUE(addRule(QStringLiteral("Game"), 3));
    ASSERT_TRUE(addRule(QStringLiteral("NOTES"), 2));
    ASSERT_TRUE(setAutoSwitch(true));
    const std::uint32_t game = managedWindow("game.exe", "Game");
    const std::uint32_t editor = managedWindow("notes", "Editor");
    settleOn(editor);

    ASSERT_TRUE(activate(game));
    EXPECT_TRUE(waitUntil([] { return activeProfile() == 3; }, 10000)) << activeProfile();
    ASSERT_TRUE(activate(editor));
    EXPECT_TRUE(waitUntil([] { return activeProfile() == 2; }, 10000)) << activeProfile();
    ASSERT_TRUE(activate(game));
    EXPECT_TRUE(waitUntil([] { return activeProfile() == 3; }, 10000)) << activeProfile();
}

TEST_F(X11Session, TheSessionsEndEndsTheProgramWithItsExitSequence)
{
    ::kill(pid_t(s_program->processId()), SIGTERM);
    ASSERT_TRUE(s_program->waitForFinished(30000));
    EXPECT_EQ(s_program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s_program->exitCode(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
