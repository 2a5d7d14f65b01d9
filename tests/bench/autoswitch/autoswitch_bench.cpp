// The profile that follows the application in front, measured on the
// program as it ships against the emulated keyboard, in two sessions of its
// own: X11 (Xvfb, openbox, a private session bus) and a headless sway. Run
// without arguments, the program starts itself in each. The emulated
// keyboard keeps its memory in memory only: with a state file it would save
// it (and wait for the disk) between the write and its answer, which no
// keyboard does and which on a busy disk took up to 100 ms.
//   FocusToProfile/<session>  100 focus changes between two windows whose
//                       rules select different profiles: from the focus
//                       change (the bench's request to the window manager)
//                       to the program announcing that the keyboard holds the
//                       new profile. "medianMs", "maxMs"; "overSettleMedianMs"
//                       and "overSettleMaxMs" less the settle time (goal: at
//                       most 20 ms).
//   ShortFocus/<session> 20 times a window focused for 30 ms, then the focus
//                       back: "switches" the keyboard made for them (goal: 0).
//   Idle/<session>       "cpuPercent", the program's processor time while
//                       nothing changes focus for 5 s (goal: 0, no polling).

#include "buildpaths.h"
#include "gui/programbus.h"
#include "gui/waituntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "x11client.h"

using namespace tesmarin;
using namespace tesmarin::ui::test;

namespace {

constexpr double kSettleMs = 100.0; // the engine's settle time
constexpr int kSwitches = 100;
const QStringList kAppIds{QStringLiteral("org.bench.Editor"), QStringLiteral("org.bench.Game")};
constexpr unsigned kProfiles[] = {2, 3};

// The keyboard's ActiveProfile as the program announces its changes.
class ProfileLog final : public QObject
{
    Q_OBJECT

public:
    ProfileLog()
    {
        QDBusConnection::sessionBus().connect(
            QString::fromLatin1(dbus::kServiceName), QString::fromLatin1(dbus::kKeyboardPath),
            QString::fromLatin1(dbus::kPropertiesInterface), QStringLiteral("PropertiesChanged"), this,
            SLOT(changed(QString, QVariantMap, QStringList)));
        m_clock.start();
    }

    struct Change
    {
        qint64 atNs;
        unsigned profile;
    };
    std::vector<Change> changes;
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

public slots:
    void changed(const QString&, const QVariantMap& properties, const QStringList&)
    {
        if (properties.contains(QStringLiteral("ActiveProfile")))
            changes.push_back({nowNs(), properties.value(QStringLiteral("ActiveProfile")).toUInt()});
    }

private:
    QElapsedTimer m_clock;
};

// Moves the focus between the session's two windows, as fast as the session
// takes a request: index 0 or 1.
class FocusMover
{
public:
    virtual ~FocusMover() = default;
    virtual bool focus(int index) = 0;
};

// X11: the windows are the bench's own; the focus moves by the request a
// pager sends the window manager (_NET_ACTIVE_WINDOW to the root).
class X11Mover final : public FocusMover
{
public:
    bool open()
    {
        if (!m_client.connected() || !waitUntil([&] { return m_client.windowManagerRuns(); }, 10000)) {
            fprintf(stderr, "autoswitch_bench: no window manager on the X display\n");
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            const std::string name = kAppIds[i].toStdString();
            m_windows[i] = m_client.window(name, name, name, 4242);
            if (!m_client.waitManaged(m_windows[i])) {
                fprintf(stderr, "autoswitch_bench: the window manager did not take the windows\n");
                return false;
            }
        }
        return true;
    }

    bool focus(int index) override
    {
        m_client.requestActive(m_windows[index]);
        return true;
    }

private:
    test::TestClient m_client;
    std::uint32_t m_windows[2] = {};
};

// sway: two terminals; the focus moves by a command on sway's IPC socket
// ("i3-ipc", length and type as 32-bit values, then the command).
class SwayMover final : public FocusMover
{
public:
    ~SwayMover() override
    {
        for (QProcess& terminal : m_terminals) {
            terminal.terminate();
            terminal.waitForFinished(10000);
        }
    }

    bool open()
    {
        m_ipc.connectToServer(qEnvironmentVariable("SWAYSOCK"));
        if (!m_ipc.waitForConnected(10000))
            return false;
        for (int i = 0; i < 2; ++i) {
            m_terminals[i].start(QStringLiteral("foot"), {QStringLiteral("--app-id=") + kAppIds[i],
                                                          QStringLiteral("sleep"), QStringLiteral("600")});
            if (!m_terminals[i].waitForStarted(10000))
                return false;
        }
        return true;
    }

    bool focus(int index) override
    {
        const QByteArray command = QStringLiteral("[app_id=\"%1\"] focus").arg(kAppIds[index]).toUtf8();
        QByteArray message("i3-ipc");
        const quint32 header[2] = {qToLittleEndian(quint32(command.size())), 0};
        message.append(reinterpret_cast<const char*>(header), sizeof header);
        message.append(command);
        m_ipc.write(message);
        m_ipc.flush();
        // The answer is read later, off the measured path.
        return true;
    }

private:
    QLocalSocket m_ipc;
    QProcess m_terminals[2];
};

// The program, started in the session, with its rules set through its interface.
class Program
{
public:
    bool start(const QString& session)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), session == QLatin1String("x11")
                                                                  ? QStringLiteral("xcb")
                                                                  : QStringLiteral("wayland"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), session == QLatin1String("x11")
                                                                   ? QStringLiteral("x11")
                                                                   : QStringLiteral("wayland"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.remove(QStringLiteral("TESMARIN_EMULATE"));
        m_process.setProcessEnvironment(environment);
        m_process.start(qEnvironmentVariable("TESMARIN_BIN_DIR") + QStringLiteral("/tesmarin"),
                        {QStringLiteral("--emulate")});
        if (!m_process.waitForStarted(10000) || !waitUntil([] { return activeProfile() != 0; }, 30000)) {
            fprintf(stderr, "autoswitch_bench: the program did not come up\n");
            return false;
        }
        for (int i = 0; i < 2; ++i)
            if (!addRule(kAppIds[i], kProfiles[i])) {
                fprintf(stderr, "autoswitch_bench: the program took no rule\n");
                return false;
            }
        return setAutoSwitch(true);
    }

    ~Program()
    {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }

    // The program's processor time so far, in seconds.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // The fields after the command's closing parenthesis: utime is the 12th, stime the 13th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
               double(sysconf(_SC_CLK_TCK));
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

struct Session
{
    QString name;
    std::unique_ptr<Program> program;
    std::unique_ptr<FocusMover> mover;
    std::unique_ptr<ProfileLog> log;
};

Session& session()
{
    static Session s;
    return s;
}

bool openSession(const QString& name)
{
    Session& s = session();
    s.name = name;
    s.log = std::make_unique<ProfileLog>();
    if (name == QLatin1String("x11")) {
        auto mover = std::make_unique<X11Mover>();
        if (!mover->open())
            return false;
        s.mover = std::move(mover);
    } else {
        auto mover = std::make_unique<SwayMover>();
        if (!mover->open())
            return false;
        s.mover = std::move(mover);
    }
    s.program = std::make_unique<Program>();
    return s.program->start(name);
}

// Moves the focus to the window and waits for the keyboard to hold its
// profile; the time from the request to the announcement, in ms (-1: none).
double switchTo(int index)
{
    Session& s = session();
    const qint64 start = s.log->nowNs();
    s.mover->focus(index);
    const auto held = [&] {
        return std::any_of(s.log->changes.begin(), s.log->changes.end(),
                           [&](const ProfileLog::Change& change) {
                               return change.atNs >= start && change.profile == kProfiles[index];
                           });
    };
    if (!waitUntil(held, 5000))
        return -1;
    for (const ProfileLog::Change& change : s.log->changes)
        if (change.atNs >= start && change.profile == kProfiles[index])
            return double(change.atNs - start) / 1e6;
    return -1;
}

void FocusToProfile(benchmark::State& state)
{
    std::vector<double> times;
    for (auto _ : state) {
        // From a known start: the first window in front, its profile held.
        if (switchTo(0) < 0 && activeProfile() != kProfiles[0]) {
            state.SkipWithError("the first switch did not come");
            return;
        }
        for (int i = 1; i <= kSwitches; ++i) {
            const double ms = switchTo(i % 2);
            if (ms < 0) {
                state.SkipWithError("a switch did not come");
                return;
            }
            times.push_back(ms);
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2], maximum = times.back();
    state.counters["medianMs"] = median;
    state.counters["maxMs"] = maximum;
    state.counters["overSettleMedianMs"] = median - kSettleMs;
    state.counters["overSettleMaxMs"] = maximum - kSettleMs;
}

void ShortFocus(benchmark::State& state)
{
    Session& s = session();
    int switches = 0;
    for (auto _ : state) {
        if (switchTo(0) < 0 && activeProfile() != kProfiles[0]) {
            state.SkipWithError("the first switch did not come");
            return;
        }
        const std::size_t before = s.log->changes.size();
        for (int i = 0; i < 20; ++i) {
            s.mover->focus(1);
            waitUntil([] { return false; }, 30);
            s.mover->focus(0);
            // Longer than the settle time: a switch that was coming has come.
            waitUntil([] { return false; }, int(kSettleMs * 3));
        }
        switches = int(s.log->changes.size() - before);
    }
    state.counters["switches"] = switches;
}

void Idle(benchmark::State& state)
{
    Session& s = session();
    double percent = 0;
    for (auto _ : state) {
        const double before = s.program->cpuSeconds();
        waitUntil([] { return false; }, 5000);
        percent = (s.program->cpuSeconds() - before) / 5.0 * 100.0;
    }
    state.counters["cpuPercent"] = percent;
}

// Runs this program again in each session: X11 under xvfb-run with a
// private bus, sway under headless-sway.
int runInSessions(int argc, char** argv)
{
    const QString self = QCoreApplication::applicationFilePath();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("TESMARIN_BIN_DIR")))
        environment.insert(QStringLiteral("TESMARIN_BIN_DIR"),
                           QString::fromUtf8(::tesmarin::test::build::programFolder()));
    const QList<QStringList> sessions{
        QStringList{QStringLiteral("xvfb-run"), QStringLiteral("-a"), QStringLiteral("-s"),
                    QStringLiteral("-screen 0 1280x1024x24"), QStringLiteral("dbus-run-session"),
                    QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("openbox --sm-disable & exec \"$@\""), QStringLiteral("sh"), self,
                    QStringLiteral("--in-session=x11")},
        QStringList{QString::fromUtf8(::tesmarin::test::build::sourceFolder()) +
                        QStringLiteral("/tests/gui/wayland/headless-sway"),
                    self, QStringLiteral("--in-session=wlroots")},
    };
    int status = 0;
    for (const QStringList& command : sessions) {
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(command.first(), command.mid(1) + arguments);
        run.waitForFinished(-1);
        // 77: the session's compositor is not installed.
        if (run.exitCode() != 0 && run.exitCode() != 77)
            status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!first.startsWith(QLatin1String("--in-session=")))
        return runInSessions(argc, argv);
    const QString name = first.mid(int(qstrlen("--in-session=")));
    if (!openSession(name)) {
        fprintf(stderr, "autoswitch_bench: the %s session did not come up\n", qPrintable(name));
        return 1;
    }
    for (const auto& [bench, function] : {std::pair{"FocusToProfile", &FocusToProfile},
                                          std::pair{"ShortFocus", &ShortFocus}, std::pair{"Idle", &Idle}})
        benchmark::RegisterBenchmark((std::string(bench) + "/" + name.toStdString()).c_str(), function)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    argv[1] = argv[0];
    int remaining = argc - 1;
    benchmark::Initialize(&remaining, argv + 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session() = Session{};
    return 0;
}

#include "autoswitch_bench.moc"
