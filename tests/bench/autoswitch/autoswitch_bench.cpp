// The profile that follows the application in front, measured on the
// program as it ships against the emulated keyboard, in two sessions of its
// own: X11 (Xvfb, openbox, a private session bus) and a headless sway. Run
// without arguments, the program starts itself in each. The emulated
// keyboard keeps its memory in memory only: with a state file it would save
// it (and wait for the disk) between the write and its answer, which no
// keyboard does and which on a busy disk took up to 100 ms.
//   FocusToProfile/<session>  100 focus changes between two windows whose
//                       rules select different profiles: from the focus
//                       change (the moment the window manager or compositor
//                       names the new window focused, as the bench sees it)
//                       to the program announcing that the keyboard holds the
//                       new profile. "medianMs", "maxMs"; "overSettleMedianMs"
//                       and "overSettleMaxMs" less the settle time (goal: at
//                       most 20 ms). "fromRequestMedianMs" and
//                       "fromRequestMaxMs" count from the bench's request
//                       instead, the window manager's own time included.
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
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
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
    // Blocks until the session names the window focused.
    virtual bool waitFocused(int index) = 0;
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
        m_client.followRoot();
        return true;
    }

    bool focus(int index) override
    {
        m_client.requestActive(m_windows[index]);
        return true;
    }

    bool waitFocused(int index) override { return m_client.waitActive(m_windows[index], 5000); }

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
        m_events.connectToServer(qEnvironmentVariable("SWAYSOCK"));
        if (!m_ipc.waitForConnected(10000) || !m_events.waitForConnected(10000))
            return false;
        // Window events on a socket of their own: the focus changes as sway makes them.
        send(m_events, kSubscribe, R"(["window"])");
        const std::optional<Message> subscribed = read(10000);
        if (!subscribed || !subscribed->payload.contains("true"))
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
        // Focus events of earlier requests are behind us.
        while (read(0)) {
        }
        send(m_ipc, kRunCommand, QStringLiteral("[app_id=\"%1\"] focus").arg(kAppIds[index]).toUtf8());
        // The answer is read later, off the measured path.
        return true;
    }

    bool waitFocused(int index) override
    {
        QElapsedTimer timer;
        timer.start();
        while (const std::optional<Message> event = read(int(std::max<qint64>(0, 5000 - timer.elapsed())))) {
            const QJsonObject change = QJsonDocument::fromJson(event->payload).object();
            if (change.value(QStringLiteral("change")).toString() == QLatin1String("focus") &&
                change.value(QStringLiteral("container"))
                        .toObject()
                        .value(QStringLiteral("app_id"))
                        .toString() == kAppIds[index])
                return true;
        }
        return false;
    }

private:
    static constexpr quint32 kRunCommand = 0, kSubscribe = 2;
    static constexpr qsizetype kHeaderSize = 14; // "i3-ipc", length, type

    struct Message
    {
        quint32 type;
        QByteArray payload;
    };

    static void send(QLocalSocket& socket, quint32 type, const QByteArray& payload)
    {
        QByteArray message("i3-ipc");
        const quint32 header[2] = {qToLittleEndian(quint32(payload.size())), qToLittleEndian(type)};
        message.append(reinterpret_cast<const char*>(header), sizeof header);
        message.append(payload);
        socket.write(message);
        socket.flush();
    }

    // The next whole message on the event socket, waiting up to the time given.
    std::optional<Message> read(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            m_buffer.append(m_events.readAll());
            if (m_buffer.size() >= kHeaderSize) {
                const qsizetype length = qFromLittleEndian<quint32>(m_buffer.constData() + 6);
                if (m_buffer.size() >= kHeaderSize + length) {
                    Message message{qFromLittleEndian<quint32>(m_buffer.constData() + 10),
                                    m_buffer.mid(kHeaderSize, length)};
                    m_buffer.remove(0, kHeaderSize + length);
                    return message;
                }
            }
            // Past the time, what has come is still read.
            const qint64 left = std::max<qint64>(0, timeoutMs - timer.elapsed());
            if (!m_events.waitForReadyRead(int(left)))
                return std::nullopt;
        }
    }

    QLocalSocket m_ipc, m_events;
    QByteArray m_buffer;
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

struct SwitchTime
{
    double fromFocus = -1, fromRequest = -1; // ms; -1: no switch
};

// Moves the focus to the window and waits for the keyboard to hold its
// profile: the times from the focus change and from the request to the
// announcement.
SwitchTime switchTo(int index)
{
    Session& s = session();
    const qint64 requested = s.log->nowNs();
    s.mover->focus(index);
    if (!s.mover->waitFocused(index))
        return {};
    const qint64 focused = s.log->nowNs();
    const auto announced = [&] {
        return std::find_if(s.log->changes.begin(), s.log->changes.end(),
                            [&](const ProfileLog::Change& change) {
                                return change.atNs >= requested && change.profile == kProfiles[index];
                            });
    };
    if (!waitUntil([&] { return announced() != s.log->changes.end(); }, 5000))
        return {};
    const qint64 at = announced()->atNs;
    return {double(at - focused) / 1e6, double(at - requested) / 1e6};
}

void FocusToProfile(benchmark::State& state)
{
    std::vector<double> times, fromRequest;
    for (auto _ : state) {
        // From a known start: the first window in front, its profile held.
        if (switchTo(0).fromFocus < 0 && activeProfile() != kProfiles[0]) {
            state.SkipWithError("the first switch did not come");
            return;
        }
        for (int i = 1; i <= kSwitches; ++i) {
            const SwitchTime time = switchTo(i % 2);
            if (time.fromFocus < 0) {
                state.SkipWithError("a switch did not come");
                return;
            }
            times.push_back(time.fromFocus);
            fromRequest.push_back(time.fromRequest);
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(fromRequest.begin(), fromRequest.end());
    const double median = times[times.size() / 2], maximum = times.back();
    state.counters["medianMs"] = median;
    state.counters["maxMs"] = maximum;
    state.counters["overSettleMedianMs"] = median - kSettleMs;
    state.counters["overSettleMaxMs"] = maximum - kSettleMs;
    state.counters["fromRequestMedianMs"] = fromRequest[fromRequest.size() / 2];
    state.counters["fromRequestMaxMs"] = fromRequest.back();
}

void ShortFocus(benchmark::State& state)
{
    Session& s = session();
    int switches = 0;
    for (auto _ : state) {
        if (switchTo(0).fromFocus < 0 && activeProfile() != kProfiles[0]) {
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
        // The first switch may still be announced meanwhile: only the short
        // window's profile counts.
        switches = int(
            std::count_if(s.log->changes.begin() + std::ptrdiff_t(before), s.log->changes.end(),
                          [](const ProfileLog::Change& change) { return change.profile == kProfiles[1]; }));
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
