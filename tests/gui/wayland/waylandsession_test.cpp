// The program in a Wayland session (headless sway, see headless-sway): its
// window is a toplevel of the compositor under the program's app id, its
// tray icon a StatusNotifierItem that the session's tray knows, and a second
// start with the token its launcher got from the compositor brings the
// window back to the front through the running program's Activate.
// The program runs as it ships, against the emulated keyboard.

#include "activation-client.h"
#include "gui/languagefile.h"
#include "gui/programbus.h"
#include "swaysession.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>

#include <wayland-client.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

using namespace tesmarin;
using namespace tesmarin::test;
using namespace tesmarin::ui::test;

namespace {

// The app id the program's window must carry in sway's tree; kOtherAppId belongs to the foot
// terminal that takes the focus away from it.
const QString kAppId = QStringLiteral("org.tesmarin.Tesmarin");
const QString kOtherAppId = QStringLiteral("org.tesmarin.TestTerminal");

QString programPath()
{
    // With TESMARIN_BIN_DIR unset this becomes just "/tesmarin".
    return qEnvironmentVariable("TESMARIN_BIN_DIR") + QStringLiteral("/tesmarin");
}

// The program as the session starts it: on the Wayland platform, with
// whatever else the environment gives it.
void prepare(QProcess& program, const QTemporaryDir& folder, const QString& activationToken = {})
{
    // Starting from the test's own environment carries WAYLAND_DISPLAY, SWAYSOCK and the session
    // bus over to the program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // Removed so that only the --emulate argument below names the emulated keyboard.
    environment.remove(QStringLiteral("TESMARIN_EMULATE"));
    // The token is set only when given, so the first start runs without any XDG_ACTIVATION_TOKEN.
    if (!activationToken.isEmpty())
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), activationToken);
    program.setProcessEnvironment(environment);
    program.setProgram(programPath());
    // Every start (the suite's program, the forged one and the second one) points at the same
    // keyboard.json in the suite's shared folder.
    program.setArguments({QStringLiteral("--emulate=") + folder.filePath(QStringLiteral("keyboard.json"))});
    // The program's output goes straight to the test's own output; nothing is read back through
    // the QProcess.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
}

// A token from the compositor, as a launcher asks for one for the program
// it starts (xdg_activation_v1); empty when the compositor gives none.
class ActivationLauncher
{
public:
    // The only way in: a launcher lives for this one call, and its destructor releases whatever
    // request managed to set up.
    static QString token(const QString& appId)
    {
        ActivationLauncher launcher;
        return launcher.request(appId);
    }

private:
    // Releases in reverse order of creation; each step is guarded because request returns early
    // when the connection or the global is missing.
    ~ActivationLauncher()
    {
        if (m_activation)
            xdg_activation_v1_destroy(m_activation);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_display)
            wl_display_disconnect(m_display);
    }

    QString request(const QString& appId)
    {
        // A null name connects to the display named by WAYLAND_DISPLAY.
        m_display = wl_display_connect(nullptr);
        if (!m_display)
            return {};
        m_registry = wl_display_get_registry(m_display);
        // The listener binds xdg_activation_v1 in global and ignores global_remove; being static,
        // it outlives the registry that points at it.
        static const wl_registry_listener registryListener{&ActivationLauncher::global,
                                                           [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(m_registry, &registryListener, this);
        // The roundtrip delivers every global the compositor advertises, so m_activation is set by
        // now if xdg_activation_v1 is offered.
        wl_display_roundtrip(m_display);
        if (!m_activation)
            return {};
        xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(m_activation);
        static const xdg_activation_token_v1_listener tokenListener{
            [](void* data, xdg_activation_token_v1*, const char* value) {
                // The token's done event carries the token string, stored in the launcher passed
                // as user data.
                static_cast<ActivationLauncher*>(data)->m_token = QString::fromUtf8(value);
            }};
        xdg_activation_token_v1_add_listener(token, &tokenListener, this);
        // The app id tells the compositor which application the token is for.
        xdg_activation_token_v1_set_app_id(token, appId.toUtf8().constData());
        xdg_activation_token_v1_commit(token);
        // This roundtrip waits until the done event has arrived, so m_token is filled if the
        // compositor gave a token.
        wl_display_roundtrip(m_display);
        // A committed token stays valid after its object goes.
        xdg_activation_token_v1_destroy(token);
        // Flushes the destroy request and waits until the compositor has handled it before the
        // token is returned.
        wl_display_roundtrip(m_display);
        return m_token;
    }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<ActivationLauncher*>(data);
        // Bound at version 1.
        if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
            self->m_activation = static_cast<xdg_activation_v1*>(
                wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    xdg_activation_v1* m_activation = nullptr;
    QString m_token;
};

// The tray icons the session's tray knows, each "BUS_NAME/OBJECT_PATH".
QStringList registeredTrayItems()
{
    // Each entry comes from the watcher's RegisteredStatusNotifierItems property, read over the
    // session bus.
    return busProperty(QStringLiteral("org.kde.StatusNotifierWatcher"),
                       QStringLiteral("/StatusNotifierWatcher"),
                       QStringLiteral("org.kde.StatusNotifierWatcher"),
                       QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
}

// The title of a tray icon's tooltip (its ToolTip is (sa(iiay)ss): icon
// name, pictures, title, text).
QString tooltipTitle(const QString& service, const QString& path)
{
    const QVariant value =
        busProperty(service, path, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip"));
    // The structure can only be taken apart as a QDBusArgument; any other reply gives an empty
    // title.
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString iconName, title, text;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    // The pictures are read and thrown away; the stream has to pass over them to reach the title.
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
    }
    argument.endArray();
    // The title is the second-to-last field, followed by the tooltip's text.
    argument >> title >> text;
    argument.endStructure();
    return title;
}

class WaylandSession : public testing::Test
{
protected:
    // One program runs for the whole suite and is shared by all its tests in order; the heap
    // objects live until TearDownTestSuite deletes them.
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_program = new QProcess;
        prepare(*s_program, *s_folder);
        s_program->start();
    }

    static void TearDownTestSuite()
    {
        // Killed only if still running; the last test normally ends it with SIGTERM.
        if (s_program->state() != QProcess::NotRunning) {
            s_program->kill();
            s_program->waitForFinished(10000);
        }
        delete s_program;
        delete s_folder;
    }

    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "run under headless-sway";
        // Each test first makes sure the shared program did start and that its window is in sway's
        // tree.
        ASSERT_TRUE(s_program->waitForStarted(10000)) << qPrintable(programPath());
        // The emulated keyboard arrives at once, and the window opens with it.
        ASSERT_TRUE(waitUntil([] { return !swayView(kAppId).isEmpty(); }, 30000))
            << "no window with the app id " << qPrintable(kAppId);
    }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline QProcess* s_program = nullptr;
};

TEST_F(WaylandSession, TheWindowIsAToplevelOfTheCompositorUnderTheProgramsAppId)
{
    const QJsonObject view = swayView(kAppId);
    // The view's pid matches the started process, so the window belongs to this program and not to
    // another with the same app id.
    EXPECT_EQ(view.value(QStringLiteral("pid")).toInteger(), s_program->processId());
    EXPECT_TRUE(view.value(QStringLiteral("visible")).toBool());
}

TEST_F(WaylandSession, TheTrayIconIsAStatusNotifierItemOfTheProgramThatTheTrayKnows)
{
    QString service, path;
    // Each entry is split at its first slash into bus name and object path, e.g.
    // ":1.42/StatusNotifierItem" into ":1.42" and "/StatusNotifierItem", and kept only if the bus
    // name belongs to the program's pid.
    const auto findItem = [&] {
        for (const QString& item : registeredTrayItems()) {
            const qsizetype slash = item.indexOf(QLatin1Char('/'));
            const QString name = item.left(slash);
            // slash > 0 skips entries with no slash (indexOf gives -1, and left(-1) would return
            // the whole string) or with nothing before it.
            if (slash > 0 && QDBusConnection::sessionBus().interface()->servicePid(name).value() ==
                                 uint(s_program->processId())) {
                service = name;
                path = item.mid(slash);
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(findItem, 20000)) << "tray items: " << qPrintable(registeredTrayItems().join(", "));
    // The tooltip title must be the text of KEYBOARD_TRAY_DESC in the language file.
    EXPECT_EQ(tooltipTitle(service, path), ui::test::languageFileText("KEYBOARD_TRAY_DESC"));
    EXPECT_EQ(
        busProperty(service, path, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Status"))
            .toString(),
        QStringLiteral("Active"));
}

TEST_F(WaylandSession, ASecondStartWithItsLaunchersTokenBringsTheWindowToTheFront)
{
    QProcess terminal;
    // The terminal takes the focus away first, so the program's window can only come back to the
    // front through activation.
    ASSERT_TRUE(startTerminal(terminal, kOtherAppId, QStringLiteral("other")));
    ASSERT_TRUE(waitUntil([] { return swayFocusedAppId() == kOtherAppId; }, 10000));

    // A token the compositor never gave: the second start hands it over and
    // ends, and the compositor keeps the focus where it is.
    QProcess forged;
    prepare(forged, *s_folder, QStringLiteral("not-a-token-of-this-compositor"));
    forged.start();
    // The forged start must end by itself with exit code 0 after handing the token over.
    ASSERT_TRUE(forged.waitForFinished(30000));
    EXPECT_EQ(forged.exitCode(), 0);
    // Waits 1.5 s for a focus change that must not come; a false result means the wait ran out.
    EXPECT_FALSE(waitUntil([] { return swayFocusedAppId() == kAppId; }, 1500));
    // The running program must survive both the forged start and, below, the real one.
    EXPECT_EQ(s_program->state(), QProcess::Running);

    // A real token, asked for under the program's app id, as a launcher would.
    const QString token = ActivationLauncher::token(kAppId);
    ASSERT_FALSE(token.isEmpty()) << "the compositor gave no activation token";
    QProcess second;
    prepare(second, *s_folder, token);
    second.start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([] { return swayFocusedAppId() == kAppId; }, 10000))
        << "focused: " << qPrintable(swayFocusedAppId());
    EXPECT_EQ(s_program->state(), QProcess::Running);

    // Ends the terminal so later tests begin without its window.
    terminal.terminate();
    terminal.waitForFinished(10000);
}

TEST_F(WaylandSession, FocusingAWindowWithARuleSwitchesTheKeyboardsProfile)
{
    // The program must report that it follows the focus through the wlroots watcher.
    EXPECT_EQ(managerProperty(QStringLiteral("FocusBackend")).toString(), QStringLiteral("wlroots"));
    // Rules tie app ids to profiles: org.test.Game to 3, org.test.Editor to 2.
    ASSERT_TRUE(addRule(QStringLiteral("org.test.Game"), 3));
    ASSERT_TRUE(addRule(QStringLiteral("org.test.Editor"), 2));
    ASSERT_TRUE(setAutoSwitch(true));

    // A new window takes the focus; then the focus moves back.
    QProcess game, editor;
    // A new window takes the focus itself, so profile 3 must follow without any swayFocus.
    ASSERT_TRUE(startTerminal(game, QStringLiteral("org.test.Game"), QStringLiteral("game")));
    EXPECT_TRUE(waitUntil([] { return activeProfile() == 3; }, 10000)) << activeProfile();
    ASSERT_TRUE(startTerminal(editor, QStringLiteral("org.test.Editor"), QStringLiteral("notes")));
    EXPECT_TRUE(waitUntil([] { return activeProfile() == 2; }, 10000)) << activeProfile();
    // Moving the focus back must switch back to the game's profile 3.
    ASSERT_TRUE(swayFocus(QStringLiteral("org.test.Game")));
    EXPECT_TRUE(waitUntil([] { return activeProfile() == 3; }, 10000)) << activeProfile();

    for (QProcess* terminal : {&game, &editor}) {
        terminal->terminate();
        terminal->waitForFinished(10000);
    }
}

TEST_F(WaylandSession, TheSessionsEndEndsTheProgramWithItsExitSequence)
{
    ::kill(pid_t(s_program->processId()), SIGTERM);
    ASSERT_TRUE(s_program->waitForFinished(30000));
    EXPECT_EQ(s_program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s_program->exitCode(), 0);
    // The program's exit must also remove its window from sway's tree.
    EXPECT_TRUE(waitUntil([] { return swayView(kAppId).isEmpty(); }, 10000));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
