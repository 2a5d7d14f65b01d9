// The program as real processes: a second start opens the first and ends,
// "/Kill" ends the running instance, --help and --version answer without a
// display, and a missing HID library ends it with a message and a non-zero
// code. Each test runs a copy of the program under a name of its own, beside
// the original so it finds the skin, the language files and the HID
// libraries, with a private runtime folder, home and settings.

#include "buildpaths.h"
#include "platform/namedevents.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <semaphore.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 20000;

// A private X server (Xvfb) for the tests that need a real window system.
class XServer
{
public:
    ~XServer()
    {
        m_server.terminate();
        m_server.waitForFinished(kWaitMs);
    }

    // Starts it; the display name (":N") once it takes clients, else empty.
    QString start()
    {
        // Xvfb writes its display number to the descriptor given once it is ready.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        const QDeadlineTimer deadline(kWaitMs);
        QByteArray number;
        while (!number.endsWith('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        return number.endsWith('\n') ? QStringLiteral(":") + QString::fromLatin1(number.trimmed())
                                     : QString();
    }

private:
    QProcess m_server;
};

// Runs a helper on the display and waits for it; its exit code, -1 when it
// could not run or did not end in time.
int runOn(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class ProgramProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"runtime", "home", "config", "data"})
            ASSERT_TRUE(QDir(m_root.path()).mkdir(folder));
        ASSERT_TRUE(QFile::setPermissions(m_root.filePath("runtime"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Tests running at the same time must not find each other's instances:
        // the instance lookup goes by the executable's file name.
        const QFileInfo original(QString::fromUtf8(::tesmarin::test::build::tesmarin()));
        m_program = original.dir().filePath(QStringLiteral("tsm%1").arg(QCoreApplication::applicationPid()));
        m_copy = m_program;
        QFile::remove(m_program);
        ASSERT_TRUE(QFile::copy(original.filePath(), m_program));
        ASSERT_TRUE(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void TearDown() override
    {
        for (const auto& process : m_processes)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kWaitMs);
            }
        QFile::remove(m_program);
        QFile::remove(m_copy);
    }

    QProcess& start(const QStringList& arguments, bool emulate = true)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (m_display.isEmpty()) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", m_display);
        }
        environment.insert("XDG_RUNTIME_DIR", m_root.filePath("runtime"));
        environment.insert("HOME", m_root.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
        environment.insert("XDG_DATA_HOME", m_root.filePath("data"));
        environment.insert("XDG_DOCUMENTS_DIR", m_root.filePath("home"));
        environment.remove("TESMARIN_EMULATE");
        process->setProcessEnvironment(environment);
        QStringList all = arguments;
        if (emulate)
            all.prepend(QStringLiteral("--emulate=") + m_root.filePath("keyboard.json"));
        process->start(m_program, all);
        EXPECT_TRUE(process->waitForStarted(kWaitMs));
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // Waits until the instance answers handshakes (its endpoint exists).
    bool waitUntilAnswering(const QProcess& process) const
    {
        const QString endpoint =
            m_root.filePath(QStringLiteral("runtime/tesmarin-%1").arg(process.processId()));
        const QDeadlineTimer deadline(kWaitMs);
        while (!QFile::exists(endpoint)) {
            if (process.state() != QProcess::Running || deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    static int finish(QProcess& process)
    {
        const bool ended = process.waitForFinished(kWaitMs);
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir m_root;
    QString m_display; // an X display to run on; empty: the offscreen platform
    QString m_program;
    QString m_copy; // the copy beside the original, removed at the end
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(ProgramProcesses, ASecondStartOpensTheFirstAndEndsWithZero)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilAnswering(first)) << first.readAllStandardError().toStdString();
    QProcess& second = start({});
    EXPECT_EQ(finish(second), 0) << second.readAllStandardError().toStdString();
    QThread::msleep(200);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramProcesses, KillEndsTheRunningInstance)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));
    QProcess& killer = start({QStringLiteral("/kill")});
    EXPECT_EQ(finish(killer), 0);
    EXPECT_EQ(finish(first), 0) << first.readAllStandardError().toStdString();
    // The lock went with its last holder, and the endpoint with the instance.
    EXPECT_TRUE(QDir(m_root.filePath("runtime")).entryList(QDir::Files | QDir::System).isEmpty());
}

// Whether the program's named events exist for this user: the first and the last.
bool namedEventsExist()
{
    namespace p = tesmarin::platform;
    for (int number : {1, p::kNamedEventCount}) {
        sem_t* s = ::sem_open(p::namedEventSystemName(number).c_str(), 0);
        if (s == SEM_FAILED)
            return false;
        ::sem_close(s);
    }
    return true;
}

// The system's request to end (a session ending, a service manager, Ctrl+C
// or a closed terminal) runs the exit sequence as KILL does.
TEST_F(ProgramProcesses, ATerminationSignalEndsTheProgramAsKillDoes)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        QProcess& program = start({});
        ASSERT_TRUE(waitUntilAnswering(program));
        const QDeadlineTimer deadline(kWaitMs); // made just after the endpoint
        while (!namedEventsExist() && !deadline.hasExpired())
            QThread::msleep(20);
        ASSERT_TRUE(namedEventsExist());
        ASSERT_EQ(::kill(pid_t(program.processId()), signalNumber), 0);
        EXPECT_EQ(finish(program), 0) << program.readAllStandardError().toStdString();
        // No named event, endpoint or lock is left behind.
        EXPECT_FALSE(namedEventsExist());
        EXPECT_TRUE(QDir(m_root.filePath("runtime")).entryList(QDir::Files | QDir::System).isEmpty());
    }
}

TEST_F(ProgramProcesses, KillAndStartWithARunningInstanceEndBoth)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));
    QProcess& second = start({QStringLiteral("/Kill"), QStringLiteral("/Start")});
    EXPECT_EQ(finish(second), 0);
    EXPECT_EQ(finish(first), 0);
}

TEST_F(ProgramProcesses, HelpExplainsTheOptions)
{
    // Also without a display.
    QProcess help;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    help.setProcessEnvironment(environment);
    help.start(m_program, {QStringLiteral("--help")});
    ASSERT_EQ(finish(help), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* option : {"--emulate[=STATE_FILE]", "--log-hid", "--version", "/Start", "/Kill"})
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;

    // --version wins over everything else on the line, and needs no display either.
    QProcess version;
    version.setProcessEnvironment(environment);
    version.start(m_program,
                  {QStringLiteral("/Kill"), QStringLiteral("--version"), QStringLiteral("--help")});
    ASSERT_EQ(finish(version), 0);
    EXPECT_EQ(version.readAllStandardOutput(), QByteArray("tesmarin " TESMARIN_VERSION "\n"));
}

TEST_F(ProgramProcesses, AMalformedOptionEndsWithAMessage)
{
    QProcess& process = start({QStringLiteral("--log-hid=1")}, false);
    EXPECT_EQ(finish(process), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("--log-hid=1"));
}

// Any argument the program does not know ends it with code 1 and a pointer
// to --help, also while an instance runs (it must not open that one).
TEST_F(ProgramProcesses, AnUnknownOptionEndsWithAPointerToHelp)
{
    QProcess& first = start({});
    ASSERT_TRUE(waitUntilAnswering(first));
    for (const char* argument : {"--emulatex", "--verbose", "-Start", "/Start2", "stray"}) {
        QProcess& process = start({QStringLiteral("/start"), QString::fromLatin1(argument)});
        EXPECT_EQ(finish(process), 1) << argument;
        const QByteArray error = process.readAllStandardError();
        EXPECT_TRUE(error.contains(argument)) << error.toStdString();
        EXPECT_TRUE(error.contains("--help")) << error.toStdString();
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramProcesses, WithoutItsHidLibraryItEndsWithAMessageNamingIt)
{
    // A copy alone in a folder: no HID library, skin or language files beside it.
    const QString lonely = m_root.filePath(QStringLiteral("alone/tesmarin"));
    ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("alone")));
    ASSERT_TRUE(QFile::copy(m_program, lonely));
    ASSERT_TRUE(QFile::setPermissions(lonely, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_program = lonely;
    QProcess& process = start({});
    EXPECT_EQ(finish(process), 2);
    const QByteArray error = process.readAllStandardError();
    EXPECT_TRUE(error.contains("HidServEmulated"));
    // Nor its language files: standard error names the one looked for.
    EXPECT_TRUE(error.contains("no language file ")) << error.toStdString();
    EXPECT_TRUE(error.contains("Lang0409.ini")) << error.toStdString();
}

TEST_F(ProgramProcesses, WithoutAPageOfTheKeyEditorItEndsWithAMessageNamingIt)
{
    // A complete copy, but for one picture of the key editor's macro page.
    const QDir original = QFileInfo(QString::fromUtf8(::tesmarin::test::build::tesmarin())).dir();
    QDir copy(m_root.filePath(QStringLiteral("partial")));
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("partial/Skins")));
    for (const QString& name : original.entryList({"Lang*.ini", "libHidServEmulated*"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(original.filePath(name), copy.filePath(name)));
    const QDir skins(original.filePath(QStringLiteral("Skins")));
    for (const QString& name : skins.entryList(QDir::Files)) {
        if (name == QLatin1String("macro_down.jpg"))
            continue;
        ASSERT_TRUE(QFile::copy(skins.filePath(name), copy.filePath(QStringLiteral("Skins/") + name)));
    }
    const QString program = copy.filePath(QStringLiteral("tesmarin"));
    ASSERT_TRUE(QFile::copy(m_program, program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_program = program;
    QProcess& process = start({});
    EXPECT_EQ(finish(process), 3);
    EXPECT_TRUE(process.readAllStandardError().contains("macro_down.jpg"));
}

#ifdef TESMARIN_WITH_TRAY_STUB
// Started by the session's autostart before the panel exists, the program
// has no notification area at first; the one that appears later gets its
// icon (and from then on a closed window hides into it).
TEST_F(ProgramProcesses, ANotificationAreaThatAppearsLaterGetsTheIcon)
{
    XServer x;
    m_display = x.start();
    ASSERT_FALSE(m_display.isEmpty());
    QProcess& program = start({});
    ASSERT_TRUE(waitUntilAnswering(program)) << program.readAllStandardError().toStdString();
    // The emulated keyboard is there, so the window opens once start-up is
    // over: by then the icon has been made, with no notification area.
    ASSERT_EQ(runOn(m_display, QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("Tesmarin Keyboard Settings")}),
              0);

    QProcess tray;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_display);
    tray.setProcessEnvironment(environment);
    tray.start(QString::fromUtf8(::tesmarin::test::build::trayStub()), QStringList());
    ASSERT_TRUE(tray.waitForStarted(kWaitMs));
    QByteArray said;
    const QDeadlineTimer deadline(kWaitMs);
    while (!said.contains("docked") && !deadline.hasExpired() && tray.state() == QProcess::Running) {
        tray.waitForReadyRead(100);
        said += tray.readAllStandardOutput();
    }
    EXPECT_TRUE(said.startsWith("ready\n")) << said.toStdString();
    EXPECT_TRUE(said.contains("docked ")) << said.toStdString();

    QProcess& killer = start({QStringLiteral("/Kill")});
    EXPECT_EQ(finish(killer), 0);
    EXPECT_EQ(finish(program), 0);
    tray.terminate();
    tray.waitForFinished(kWaitMs);
}
#endif

} // namespace
