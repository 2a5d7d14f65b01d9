// The main window while the keyboard is busy, against the emulated keyboard
// with 1 ms per report each way:
//   UiStall/<transfer>  the longest time the UI thread's event loop went
//                       without running while the transfer ran ("maxStallMs";
//                       goal: under one 16 ms frame). The transfers are the
//                       program's own flows: Apply of one changed key, a
//                       profile switch and the sync on arrival.
//   StartToShown        the main window as the program builds it (with device
//                       presence and the flows) from construction to shown and painted,
//                       against MinimalWindow, a plain Qt Widgets window of the
//                       same size (goal: within 1.5 times).
//   LightingInput/<input>  the lighting panel's write path: the brightness
//                       slider dragged across all five positions, or 20 keys
//                       clicked in the user mode. "maxStallMs": the UI
//                       thread's longest stall from the first input until the
//                       keyboard holds the last value (goal: under 6.9 ms, one
//                       frame at 144 Hz); "settleMs": from the last input to
//                       the keyboard holding the last value; "wireMs": the
//                       wire time of the exchanges still to go at the last
//                       input, at 1 ms per report each way, with the 10 ms
//                       pause before each end of a session; "settleRatio":
//                       the worst settleMs / wireMs (goal: within 1.1);
//                       "programRatio": the same with the time the emulator
//                       held each report replaced by the exact wire time.
// Each reports "peakMemMiB", the process' peak resident memory so far.

#include "buildpaths.h"
#include "device/commandset.h"
#include "device/deviceclock.h"
#include "gui/emulatedprogram.h"
#include "model/keybuttons.h"
#include "platform/handshake.h"
#include "ui/common/controlids.h"
#include "ui/lighting/lightingpanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace tesmarin;
using std::chrono::microseconds;
using tesmarin::ui::test::EmulatedProgram;

namespace {

double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// The program on the emulated keyboard, started and through its first sync.
std::unique_ptr<EmulatedProgram> startedProgram()
{
    auto program = std::make_unique<EmulatedProgram>();
    if (!program->start())
        std::abort();
    ui::CTesmarinDlg& window = program->window();
    while (!window.isInitDone() || !ui::test::keyboardPresent(window) || window.jobs().isRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return program;
}

// The longest gap between two turns of the UI thread's event loop, from start().
struct StallWatch
{
    StallWatch()
    {
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        tick.start();
    }

    QElapsedTimer clock;
    QTimer tick;
    qint64 last = 0;
    qint64 longest = 0;
};

enum Transfer
{
    Apply,
    Switch,
    ArrivalSync
};

void UiStall(benchmark::State& state)
{
    auto program = startedProgram();
    ui::CTesmarinDlg* window = &program->window();
    window->windowMessage(platform::kOpenHandshake);
    program->service.setFaults(emulator::FaultPlan{.latency = microseconds(1000)});
    // The first paint of the window is start-up, not part of a transfer.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    qint64 worstNs = 0;
    std::vector<double> stalls;
    int profile = 0;
    for (auto _ : state) {
        StallWatch watch;
        QEventLoop loop;
        QTimer done;
        done.setInterval(1);
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (!window->jobs().isRunning())
                loop.quit();
        });
        watch.start();
        switch (Transfer(state.range(0))) {
        case Apply: {
            // One changed key, as after an edit.
            std::lock_guard lock(program->images.imageLock());
            program->images.editImage().recordAt(window->activeProfile().profile(), 0x01E)->kind =
                model::AssignmentKind::Disabled;
            window->syncView().setChanged(true);
            window->command(ui::control::kApply);
            break;
        }
        case Switch:
            profile = (profile + 1) % 3;
            window->command(ui::control::kProfile1 + profile);
            break;
        case ArrivalSync:
            window->postWindowMessage({platform::kMsgProfile, platform::kTagProfile, 0});
            QCoreApplication::processEvents();
            break;
        }
        done.start();
        loop.exec();
        worstNs = std::max(worstNs, watch.longest);
        stalls.push_back(double(watch.longest) / 1e6);
    }
    state.counters["maxStallMs"] = double(worstNs) / 1e6;
    std::sort(stalls.begin(), stalls.end());
    state.counters["medianStallMs"] = stalls[stalls.size() / 2];
    state.counters["peakMemMiB"] = peakMemoryMiB();
}
BENCHMARK(UiStall)
    ->Arg(Apply)
    ->Arg(Switch)
    ->Arg(ArrivalSync)
    ->ArgNames({"transfer"})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

enum LightingInput
{
    SliderDrag,
    KeyBurst
};

// The panel open in the mode the input needs, all keys dark for the burst.
void prepareLighting(EmulatedProgram& program, LightingInput input)
{
    ui::CTesmarinDlg& window = program.window();
    ui::LightingPanel& panel = window.lightingPanel();
    if (!panel.isOpen())
        panel.open();
    const int mode = input == SliderDrag ? 1 : device::kUserMode;
    panel.modeCombo()->setCurrentIndex(panel.model().modeLines().indexOf(mode));
    if (input == KeyBurst)
        static_cast<QAbstractButton*>(panel.control(ui::LightingPanel::kDarkenAll))->click();
    window.jobs().waitForJobs();
}

// Sends the inputs; returns a check that the keyboard holds the last value.
std::function<bool()> sendLightingInput(EmulatedProgram& program, LightingInput input, int round)
{
    ui::LightingPanel& panel = program.window().lightingPanel();
    emulator::EmulatedKeyboard& keyboard = program.keyboard;
    if (input == SliderDrag) {
        auto* slider = panel.slider(lighting::Slider::Brightness);
        // Alternate directions so every round moves through all five positions.
        const bool up = round % 2 == 0;
        const int y = slider->height() / 2;
        const auto send = [slider, y](QEvent::Type type, int position) {
            const QPointF at(slider->xOfPosition(position), y);
            QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(slider, &event);
            QCoreApplication::processEvents();
        };
        send(QEvent::MouseButtonPress, up ? 0 : 4);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, up ? step : 4 - step);
        send(QEvent::MouseButtonRelease, up ? 4 : 0);
        const std::uint8_t last = up ? 4 : 0;
        return [&keyboard, last] {
            return keyboard.area(emulator::MemoryArea::Params)[device::LightingRecord::kBrightnessOffset] ==
                   last;
        };
    }
    // Twenty keys, lit on even rounds and darkened on odd ones.
    auto* tool = static_cast<QAbstractButton*>(
        panel.control(round % 2 == 0 ? ui::LightingPanel::kLightTool : ui::LightingPanel::kDarkenTool));
    tool->click();
    model::ControlId lastKey = 0;
    for (std::size_t i = 0; i < 20; ++i) {
        lastKey = model::keyButtons()[i * 5].controlId;
        static_cast<QAbstractButton*>(program.window().button(lastKey))->click();
        QCoreApplication::processEvents();
    }
    const auto led = model::ledIndexOfControl(lastKey);
    const bool lit = round % 2 == 0;
    const int slot = panel.model().state().userSlot;
    return [&keyboard, led, lit, slot] {
        const auto masks = keyboard.area(emulator::MemoryArea::KeyColours);
        const bool on = masks[std::size_t(slot * 18 + (led >> 3))] & (1 << (led & 7));
        return on == lit;
    };
}

void LightingInput(benchmark::State& state)
{
    auto program = startedProgram();
    ui::CTesmarinDlg* window = &program->window();
    window->windowMessage(platform::kOpenHandshake);
    const auto input = static_cast<enum LightingInput>(state.range(0));
    prepareLighting(*program, input);
    program->service.setFaults(emulator::FaultPlan{.latency = microseconds(1000)});
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    qint64 worstStall = 0;
    std::vector<double> stalls;
    double worstRatio = 0, worstProgramRatio = 0, settleSum = 0, wireSum = 0;
    int round = 0;
    for (auto _ : state) {
        program->keyboard.clearRequests();
        StallWatch watch;
        watch.start();
        const auto holdsLast = sendLightingInput(*program, input, round++);
        const qint64 lastInput = watch.clock.nsecsElapsed();
        const std::size_t answeredBefore = program->keyboard.requests().size();
        program->service.takeWireTime();
        while (!holdsLast())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double settleMs = double(watch.clock.nsecsElapsed() - lastInput) / 1e6;
        const double heldMs =
            std::chrono::duration<double, std::milli>(program->service.takeWireTime()).count();
        watch.tick.stop();
        window->jobs().waitForJobs();
        // The exchanges still to go at the last input, each one report out
        // and one back at 1 ms each, and the pause the keyboard is given
        // before each end of a session.
        const auto requests = program->keyboard.requests();
        const auto sessionEnds = std::count_if(
            requests.begin() + std::ptrdiff_t(answeredBefore), requests.end(),
            [](const device::CommandReport& r) { return r.command() == device::command::kEndSession; });
        const double wireMs = double(requests.size() - answeredBefore) * 2.0 +
                              double(sessionEnds) * double(device::DeviceTimings::kEndSessionPause.count());
        stalls.push_back(double(watch.longest) / 1e6);
        worstStall = std::max(worstStall, watch.longest);
        worstRatio = std::max(worstRatio, settleMs / wireMs);
        // The emulator's sleeps wake late on a busy machine: with the time it
        // held the reports replaced by the exact wire time, what is left on
        // top of the minimum is the program's own.
        const double exchangeMs = double(requests.size() - answeredBefore) * 2.0;
        worstProgramRatio = std::max(worstProgramRatio, (settleMs - heldMs + exchangeMs) / wireMs);
        settleSum += settleMs;
        wireSum += wireMs;
    }
    state.counters["maxStallMs"] = double(worstStall) / 1e6;
    std::sort(stalls.begin(), stalls.end());
    state.counters["medianStallMs"] = stalls[stalls.size() / 2];
    state.counters["settleMs"] = settleSum / double(round);
    state.counters["wireMs"] = wireSum / double(round);
    state.counters["settleRatio"] = worstRatio;
    state.counters["programRatio"] = worstProgramRatio;
    state.counters["peakMemMiB"] = peakMemoryMiB();
}
BENCHMARK(LightingInput)
    ->Arg(SliderDrag)
    ->Arg(KeyBurst)
    ->ArgNames({"input"})
    ->Iterations(6)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void StartToShown(benchmark::State& state)
{
    for (auto _ : state) {
        auto program = std::make_unique<EmulatedProgram>();
        if (!program->start())
            std::abort();
        program->window().showDeviceState(0, device::kTrayPresent);
        program->window().windowMessage(platform::kOpenHandshake);
        benchmark::DoNotOptimize(program->window().grab());
        QCoreApplication::processEvents();
        state.PauseTiming(); // the program's end is not part of its start
        program.reset();
        state.ResumeTiming();
    }
    state.counters["peakMemMiB"] = peakMemoryMiB();
}
BENCHMARK(StartToShown)->UseRealTime()->Unit(benchmark::kMillisecond);

void MinimalWindow(benchmark::State& state)
{
    for (auto _ : state) {
        QWidget window;
        window.resize(1160, 612);
        window.show();
        benchmark::DoNotOptimize(window.grab());
        QCoreApplication::processEvents();
    }
    state.counters["peakMemMiB"] = peakMemoryMiB();
}
BENCHMARK(MinimalWindow)->UseRealTime()->Unit(benchmark::kMillisecond);

// Whole processes, from their start: the minimal program until its window
// has been painted (it then ends), the program until its window is set up
// and answers handshakes (its endpoint appears); the program's window itself
// opens only when a keyboard arrives. "peakMemMiB": the minimal program's
// peak resident memory, and the program's at ready. The runs share one
// home: the first start of the program decodes the skin's pictures and
// keeps them in the cache folder, the others read them back, so the
// program's first start is reported on its own ("firstStartMs",
// "firstPeakMemMiB") and "peakMemMiB" is the highest of the others.
// A private home with a runtime folder only this user may enter.
struct ProcessHome
{
    ProcessHome()
    {
        QDir(root.path()).mkdir("runtime");
        QFile::setPermissions(root.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir root;
};

QProcessEnvironment benchEnvironment(const QTemporaryDir& root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
    environment.insert("HOME", root.path());
    environment.insert("XDG_CONFIG_HOME", root.path());
    environment.remove("TESMARIN_EMULATE");
    return environment;
}

// The "VmHWM:" line of a process' status, in MiB.
double peakMemoryMiBIn(const QByteArray& status)
{
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

void ProcessMinimalWindowShown(benchmark::State& state)
{
    ProcessHome home;
    const QTemporaryDir& root = home.root;
    double peak = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(benchEnvironment(root));
        process.start(QString::fromUtf8(::tesmarin::test::build::minimalWindow()), {});
        if (!process.waitForFinished(20000))
            state.SkipWithError("the minimal program did not end");
        peak = std::max(peak, peakMemoryMiBIn(process.readAllStandardOutput()));
    }
    state.counters["peakMemMiB"] = peak;
}
BENCHMARK(ProcessMinimalWindowShown)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

#ifdef TESMARIN_WITH_PROGRAM
void ProcessProgramReady(benchmark::State& state)
{
    ProcessHome home;
    const QTemporaryDir& root = home.root;
    double peak = 0; // at ready
    double firstPeak = 0;
    double firstMs = 0;
    bool first = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.setProcessEnvironment(benchEnvironment(root));
        process.start(QString::fromUtf8(::tesmarin::test::build::tesmarin()), {QStringLiteral("--emulate")});
        process.waitForStarted();
        const QString endpoint =
            root.filePath(QStringLiteral("runtime/tesmarin-%1").arg(process.processId()));
        while (!QFile::exists(endpoint) && process.state() == QProcess::Running)
            QThread::usleep(200);
        state.PauseTiming();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (process.state() != QProcess::Running)
            state.SkipWithError("the program ended");
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        const double peakNow = status.open(QIODevice::ReadOnly) ? peakMemoryMiBIn(status.readAll()) : 0;
        if (first) {
            firstPeak = peakNow;
            firstMs = ms;
            first = false;
        } else {
            peak = std::max(peak, peakNow);
        }
        platform::sendHandshake(endpoint, platform::kKillHandshake);
        process.waitForFinished(20000);
        state.ResumeTiming();
    }
    state.counters["peakMemMiB"] = peak;
    state.counters["firstPeakMemMiB"] = firstPeak;
    state.counters["firstStartMs"] = firstMs;
}
BENCHMARK(ProcessProgramReady)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// What the kernel counts for a process: CPU time of all its threads, and per
// thread the times it went to sleep and was woken (voluntary switches) or
// was put off the CPU (involuntary ones).
struct ProcessCounts
{
    double cpuSeconds = 0;
    std::map<QString, long long> wakeupsOfThread;
};

long long statusField(const QString& status, QLatin1String field)
{
    for (const QString& line : status.split(QLatin1Char('\n')))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().toLongLong();
    return 0;
}

ProcessCounts processCounts(qint64 pid)
{
    ProcessCounts counts;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // Fields after the command's closing parenthesis: utime and stime are 14 and 15.
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 13)
            counts.cpuSeconds =
                double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(status.readAll());
        counts.wakeupsOfThread[task] = statusField(text, QLatin1String("voluntary_ctxt_switches:")) +
                                       statusField(text, QLatin1String("nonvoluntary_ctxt_switches:"));
    }
    return counts;
}

// The program idle with the keyboard present and its window hidden in the
// tray (started as the session starts it), for TESMARIN_IDLE_SECONDS
// (default 60) after it settled: "cpuPercent" of one core (goal: under
// 0.1), "wakeupsPerSec" of all threads together and "busiestThreadWakeupsPerSec"
// (goal: no thread more than once a second).
void ProcessProgramIdle(benchmark::State& state)
{
    ProcessHome home;
    const QTemporaryDir& root = home.root;
    const int seconds = qEnvironmentVariableIsSet("TESMARIN_IDLE_SECONDS")
                            ? qEnvironmentVariableIntValue("TESMARIN_IDLE_SECONDS")
                            : 60;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(benchEnvironment(root));
        process.start(QString::fromUtf8(::tesmarin::test::build::tesmarin()),
                      {QStringLiteral("--emulate"), QStringLiteral("/Start")});
        process.waitForStarted();
        const QString endpoint =
            root.filePath(QStringLiteral("runtime/tesmarin-%1").arg(process.processId()));
        while (!QFile::exists(endpoint) && process.state() == QProcess::Running)
            QThread::usleep(200);
        // The arrival sync and the first paint are over after a few seconds.
        QThread::sleep(5);
        const ProcessCounts before = processCounts(process.processId());
        QThread::sleep(static_cast<unsigned long>(seconds));
        const ProcessCounts after = processCounts(process.processId());
        if (process.state() != QProcess::Running) {
            state.SkipWithError("the program ended");
            break;
        }
        platform::sendHandshake(endpoint, platform::kKillHandshake);
        process.waitForFinished(20000);

        long long total = 0, busiest = 0;
        for (const auto& [thread, wakeups] : after.wakeupsOfThread) {
            const auto was = before.wakeupsOfThread.find(thread);
            const long long woke = wakeups - (was == before.wakeupsOfThread.end() ? 0 : was->second);
            total += woke;
            busiest = std::max(busiest, woke);
        }
        state.counters["cpuPercent"] = 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds;
        state.counters["wakeupsPerSec"] = double(total) / seconds;
        state.counters["busiestThreadWakeupsPerSec"] = double(busiest) / seconds;
        state.counters["threads"] = double(after.wakeupsOfThread.size());
    }
}
BENCHMARK(ProcessProgramIdle)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
#endif

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
