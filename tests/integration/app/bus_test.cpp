// The command-line tool while the program runs, on a private session bus (the
// test runs under dbus-run-session): the device commands go through the
// program's session interface and print what they print when the tool talks
// to the keyboard itself, and a switch made by the tool is signalled on the bus.

#include "buildpaths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 20000;
const QString kService = QStringLiteral("org.tesmarin.Tesmarin1");
const QString kKeyboard = QStringLiteral("/org/tesmarin/Tesmarin1/Keyboard0");
const QString kRoot = QStringLiteral("/org/tesmarin/Tesmarin1");
// Where the keyboard's settings block holds its active profile.
constexpr int kActiveProfileOffset = 10;

bool waitUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

struct Output
{
    int exitCode = -1;
    QString out, err;
    bool operator==(const Output&) const = default;
};

void PrintTo(const Output& o, std::ostream* os)
{
    *os << "exit " << o.exitCode << "\nout: " << o.out.toStdString() << "err: " << o.err.toStdString();
}

// PropertiesChanged of the keyboard, as the bus delivers it.
class Changes final : public QObject
{
    Q_OBJECT

public:
    QVariantMap last;

public slots:
    void changed(const QString&, const QVariantMap& properties, const QStringList&)
    {
        for (auto it = properties.begin(); it != properties.end(); ++it)
            last.insert(it.key(), it.value());
    }
};

// A program already serving the interface, as far as a second start sees it.
class RunningManager final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tesmarin.Tesmarin1.Manager")

public:
    QStringList tokens;

public slots:
    Q_SCRIPTABLE void Activate(const QString& activation_token) { tokens.push_back(activation_token); }
};

// A script loaded into the KWin stand-in below. KWin runs a script as it is
// started, and the program's script tells the window in front at once: this
// one makes that call when run.
class KWinScript final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")

public:
    std::optional<QDBusPendingCall> firstCall; // WindowFocus, and how it was answered

public slots:
    void run()
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kRoot, "org.tesmarin.Tesmarin1.Manager", "WindowFocus");
        call << QStringLiteral("org.example.Game") << QStringLiteral("game\norg.example.Game")
             << QStringLiteral("Level 1");
        firstCall = QDBusConnection::sessionBus().asyncCall(call);
    }
};

// KWin's scripting interface, as much of it as the program uses.
class KWinScripting final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")

public:
    KWinScript script;

public slots:
    bool isScriptLoaded(const QString&) { return false; }
    int loadScript(const QString&, const QString&)
    {
        QDBusConnection::sessionBus().registerObject(QStringLiteral("/Scripting/Script1"), &script,
                                                     QDBusConnection::ExportAllSlots);
        return 1;
    }
    bool unloadScript(const QString&) { return true; }
};

class ToolAndProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run the test under dbus-run-session";
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"runtime", "home", "config", "data", "alone", "served"})
            ASSERT_TRUE(QDir(m_root.path()).mkdir(QString::fromLatin1(folder)));
        ASSERT_TRUE(QFile::setPermissions(m_root.filePath("runtime"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_environment.insert("XDG_RUNTIME_DIR", m_root.filePath("runtime"));
        m_environment.insert("HOME", m_root.filePath("home"));
        m_environment.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
        m_environment.insert("XDG_DATA_HOME", m_root.filePath("data"));
        m_environment.insert("XDG_DOCUMENTS_DIR", m_root.filePath("home"));
        m_environment.remove("TESMARIN_EMULATE");
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(kWaitMs);
        }
    }

    QString stateFile(const char* folder) const
    {
        return m_root.filePath(QString::fromLatin1(folder) + "/state.json");
    }

    // The program on the emulated keyboard kept in `folder`, until its keyboard is on the bus.
    bool startProgram(const char* folder)
    {
        m_program.setProcessEnvironment(m_environment);
        m_program.start(QString::fromUtf8(::tesmarin::test::build::tesmarin()),
                        {QStringLiteral("--emulate=") + stateFile(folder), QStringLiteral("/Start")});
        return m_program.waitForStarted(kWaitMs) && waitUntil([this] {
                   QDBusMessage get = QDBusMessage::createMethodCall(
                       kService, kKeyboard, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("Get"));
                   get << QStringLiteral("org.tesmarin.Tesmarin1.Keyboard")
                       << QStringLiteral("ActiveProfile");
                   return m_program.state() == QProcess::Running &&
                          QDBusConnection::sessionBus().call(get).type() == QDBusMessage::ReplyMessage;
               });
    }

    // The tool in `folder` on the emulated keyboard kept there; the program
    // keeps being served while it runs.
    Output tool(const char* folder, const QStringList& arguments)
    {
        return run(folder, QStringList{QStringLiteral("--emulate=") + stateFile(folder)} + arguments);
    }

    // The tool in `folder` with these arguments alone.
    Output run(const char* folder, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.setWorkingDirectory(m_root.filePath(QString::fromLatin1(folder)));
        process.start(QString::fromUtf8(::tesmarin::test::build::tesmarinctl()), arguments);
        EXPECT_TRUE(waitUntil([&process] { return process.state() == QProcess::NotRunning; }));
        // Where a restore kept the keyboard's old content is named by the time it ran.
        static const QRegularExpression stamp(QStringLiteral("keyboard-[0-9-]+\\.tsm"));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).replace(stamp, "KEPT"),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // The emulated keyboard's active profile (0-2) as its state file holds it; -1 unread.
    int keyboardProfile(const char* folder) const
    {
        QFile file(stateFile(folder));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QString settings =
            QJsonDocument::fromJson(file.readAll()).object().value("settings").toString();
        bool ok = false;
        const int profile = settings.mid(2 * kActiveProfileOffset, 2).toInt(&ok, 16);
        return ok ? profile : -1;
    }

    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    QProcess m_program;
};

TEST_F(ToolAndProgram, TheToolPrintsTheSameThroughTheRunningProgram)
{
    const std::vector<QStringList> commands = {
        {"status"},
        {"--json", "status"},
        {"switch", "2"},
        {"--json", "switch", "3"},
        {"status"},
        {"light"},
        {"light", "--profile", "3", "--brightness", "1", "--colour", "2=#102030", "--direction", "second"},
        {"--json", "light", "--profile", "3"},
        {"light", "--profile", "1", "--mode", "7", "--user-slot", "4"},
        {"mask", "--profile", "1", "--slot", "2", "--none"},
        {"mask", "--profile", "1", "--slot", "2", "--light", "A", "Fn", "G3"},
        {"--json", "mask", "--profile", "1", "--slot", "2", "--darken", "a"},
        {"backup", "saved.tsm"},
        {"--json", "restore", "saved.tsm"},
        {"switch", "0"},
        {"light", "--profile", "2", "--mode", "29"},
        {"mask", "--profile", "2", "--slot", "1", "--light", "Nokey"},
        {"restore", "missing.tsm"},
    };
    std::vector<Output> alone;
    for (const QStringList& command : commands)
        alone.push_back(tool("alone", command));
    ASSERT_TRUE(startProgram("served"));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].join(' ').toStdString());
        Output served = tool("served", commands[i]);
        served.out.replace(QStringLiteral("served"), QStringLiteral("alone"));
        served.err.replace(QStringLiteral("served"), QStringLiteral("alone"));
        EXPECT_EQ(served, alone[i]);
    }
    // The keyboard's memory went the same way; the program is still the one holding it.
    EXPECT_EQ(m_program.state(), QProcess::Running);
    m_program.kill();
    m_program.waitForFinished(kWaitMs);
    QFile a(stateFile("alone")), b(stateFile("served"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(ToolAndProgram, ASwitchFromTheToolIsSignalledOnTheBus)
{
    ASSERT_TRUE(startProgram("served"));
    Changes changes;
    ASSERT_TRUE(QDBusConnection::sessionBus().connect(
        kService, kKeyboard, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"), &changes, SLOT(changed(QString, QVariantMap, QStringList))));
    EXPECT_EQ(tool("served", {"switch", "3"}).out, QStringLiteral("active profile: 3\n"));
    EXPECT_TRUE(waitUntil([&changes] { return changes.last.value(QStringLiteral("ActiveProfile")) == 3u; }));
}

// A second start passes its launcher's token to the running program, whose
// window may then come to the front, and ends.
TEST_F(ToolAndProgram, ASecondStartHandsItsActivationTokenToTheRunningProgram)
{
    RunningManager manager;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/tesmarin/Tesmarin1"), &manager,
                                   QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.registerService(kService));
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        SCOPED_TRACE(variable);
        manager.tokens.clear();
        QProcessEnvironment environment = m_environment;
        environment.remove("XDG_ACTIVATION_TOKEN");
        environment.remove("DESKTOP_STARTUP_ID");
        environment.insert(QString::fromLatin1(variable), QStringLiteral("token-1234"));
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QString::fromUtf8(::tesmarin::test::build::tesmarin()), {QStringLiteral("--emulate")});
        ASSERT_TRUE(waitUntil([&second] { return second.state() == QProcess::NotRunning; }));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_EQ(manager.tokens, QStringList{QStringLiteral("token-1234")});
    }
    bus.unregisterService(kService);
    bus.unregisterObject(QStringLiteral("/org/tesmarin/Tesmarin1"));
}

// On GNOME the program's Shell extension tells the focus through the
// interface; the rules in the user's configuration folder switch the keyboard.
TEST_F(ToolAndProgram, TheFocusTheDesktopPushesSwitchesTheKeyboardByTheRules)
{
    // GNOME on Wayland: the focus comes from the Shell extension's calls.
    m_environment.insert("XDG_SESSION_TYPE", "wayland");
    m_environment.insert("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    ASSERT_TRUE(QDir(m_root.filePath("config")).mkpath("tesmarin"));
    QFile rules(m_root.filePath("config/tesmarin/autoswitch.json"));
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    rules.write(R"({"rules": [{"application": "game", "profile": 2},
                              {"application": "org.example.Editor", "title": "*.txt", "profile": 3}]})");
    rules.close();
    ASSERT_TRUE(startProgram("served"));
    ASSERT_EQ(keyboardProfile("served"), 0);
    const auto push = [](const char* appId, const char* wmClass, const char* title) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kRoot, "org.tesmarin.Tesmarin1.Manager", "WindowFocus");
        call << QString::fromUtf8(appId) << QString::fromUtf8(wmClass) << QString::fromUtf8(title);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    };
    push("", "game\nGame", "Level 1");
    EXPECT_TRUE(waitUntil([this] { return keyboardProfile("served") == 1; }));
    push("org.example.Editor", "", "notes.txt");
    EXPECT_TRUE(waitUntil([this] { return keyboardProfile("served") == 2; }));
    push("", "game\nGame", "Level 2");
    EXPECT_TRUE(waitUntil([this] { return keyboardProfile("served") == 1; }));
}

// On KDE the program loads its script into KWin as it starts; the script's
// first call, made as KWin runs it, tells the window in front then, and the
// keyboard follows it without waiting for the focus to move.
TEST_F(ToolAndProgram, TheKWinScriptsFirstCallReachesTheProgram)
{
    KWinScripting kwin;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/Scripting"), &kwin, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.KWin")));
    m_environment.insert("XDG_SESSION_TYPE", "wayland");
    m_environment.insert("XDG_CURRENT_DESKTOP", "KDE");
    ASSERT_TRUE(QDir(m_root.filePath("config")).mkpath("tesmarin"));
    QFile rules(m_root.filePath("config/tesmarin/autoswitch.json"));
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    rules.write(R"({"rules": [{"application": "org.example.Game", "profile": 2}]})");
    rules.close();
    // Started without waiting on its interface: the program blocks in its
    // calls to KWin, which this test serves.
    m_program.setProcessEnvironment(m_environment);
    m_program.start(QString::fromUtf8(::tesmarin::test::build::tesmarin()),
                    {QStringLiteral("--emulate=") + stateFile("served"), QStringLiteral("/Start")});
    const std::optional<QDBusPendingCall>& first = kwin.script.firstCall;
    ASSERT_TRUE(waitUntil([&first] { return first && first->isFinished(); }));
    EXPECT_FALSE(first->isError()) << first->error().message().toStdString();
    EXPECT_TRUE(waitUntil([this] { return keyboardProfile("served") == 1; })) << keyboardProfile("served");
    m_program.kill();
    m_program.waitForFinished(kWaitMs);
    bus.unregisterService(QStringLiteral("org.kde.KWin"));
    bus.unregisterObject(QStringLiteral("/Scripting"), QDBusConnection::UnregisterTree);
}

// The rules as the tool edits them: in the file while no program runs, through
// the program while it does, with the same output and the same file.
TEST_F(ToolAndProgram, TheRulesCommandsActTheSameOnTheFileAndThroughTheProgram)
{
    const std::vector<QStringList> commands = {
        {"rules", "add", "firefox", "2", "--title", "*YouTube*"},
        {"rules", "add", "Gimp", "3"},
        {"rules", "move", "2", "1"},
        {"rules", "default", "1"},
        {"rules", "off"},
        {"rules", "list"},
        {"--json", "rules", "list"},
        {"rules", "remove", "1"},
        {"rules", "on"},
        {"rules", "list"},
        {"rules", "remove", "5"},
        {"rules", "add", "x\ty", "1"},
    };
    const QString file = m_root.filePath("config/tesmarin/autoswitch.json");
    std::vector<Output> alone;
    for (const QStringList& command : commands)
        alone.push_back(run("alone", command));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray aloneFile = kept.readAll();
    kept.close();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(startProgram("served"));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].join(' ').toStdString());
        EXPECT_EQ(run("served", commands[i]), alone[i]);
    }
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), aloneFile);
    EXPECT_EQ(alone[5].out, QStringLiteral("following: off\nother applications: profile 1\n"
                                           "1. \"Gimp\" -> profile 3\n"
                                           "2. \"firefox\" title \"*YouTube*\" -> profile 2\n"));
    EXPECT_EQ(alone[10].exitCode, 64);
    EXPECT_EQ(alone[11].exitCode, 64);
}

TEST_F(ToolAndProgram, FocusShowsWhatTheProgramSeesAndWithWatchEachChange)
{
    const Output none = run("alone", {"focus"});
    EXPECT_EQ(none.exitCode, 69);
    EXPECT_TRUE(none.err.contains(QStringLiteral("not running"))) << none.err.toStdString();

    // GNOME on Wayland: the program's Shell extension pushes the focus.
    m_environment.insert("XDG_SESSION_TYPE", "wayland");
    m_environment.insert("XDG_CURRENT_DESKTOP", "GNOME");
    ASSERT_TRUE(startProgram("served"));
    QProcess watch;
    watch.setProcessEnvironment(m_environment);
    watch.start(QString::fromUtf8(::tesmarin::test::build::tesmarinctl()),
                {QStringLiteral("focus"), QStringLiteral("--watch")});
    ASSERT_TRUE(watch.waitForStarted(kWaitMs));
    QByteArray watched;
    ASSERT_TRUE(waitUntil([&] {
        watched += watch.readAllStandardOutput();
        return watched.contains("window: none seen");
    }));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kRoot, "org.tesmarin.Tesmarin1.Manager", "WindowFocus");
    call << QString() << QStringLiteral("gimp\nGimp") << QStringLiteral("Image 1");
    EXPECT_EQ(QDBusConnection::sessionBus().call(call).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([&] {
        watched += watch.readAllStandardOutput();
        return watched.contains("title: \"Image 1\"");
    })) << watched.toStdString();
    EXPECT_TRUE(watched.contains("backend: gnome\n")) << watched.toStdString();
    EXPECT_TRUE(watched.contains("class: \"Gimp\"\ninstance: \"gimp\"\n")) << watched.toStdString();
    watch.kill();
    watch.waitForFinished(kWaitMs);

    const Output once = run("served", {"--json", "focus"});
    EXPECT_EQ(once.out,
              QStringLiteral("{\"seen\": true, \"app_id\": \"\", \"class\": \"Gimp\", \"instance\": "
                             "\"gimp\", \"title\": \"Image 1\", \"backend\": \"gnome\", "
                             "\"failure\": \"\"}\n"));
    // The program gone, the watch ends.
    QProcess ending;
    ending.setProcessEnvironment(m_environment);
    ending.start(QString::fromUtf8(::tesmarin::test::build::tesmarinctl()),
                 {QStringLiteral("focus"), QStringLiteral("--watch")});
    ASSERT_TRUE(ending.waitForStarted(kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return ending.bytesAvailable() > 0; }));
    m_program.kill();
    EXPECT_TRUE(waitUntil([&] { return ending.state() == QProcess::NotRunning; }));
}

} // namespace

#include "bus_test.moc"
