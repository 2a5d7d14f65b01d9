// The main window while the keyboard is busy, against the emulated keyboard
// with 1 ms per report each way:
//   UiStall/<transfer>  the longest time the UI thread's event loop went
//                       without running while the transfer ran ("maxStallMs";
//                       goal: under one 16 ms frame). The transfers are those
//                       of Apply (session, macro area, one key map), a
//                       profile switch (settings read and write, one key map
//                       read) and the sync on arrival (three key maps and the
//                       macro area read).
//   StartToShown        the main window from construction to shown and painted,
//                       against MinimalWindow, a plain Qt Widgets window of the
//                       same size (goal: within 1.5 times).
// Each reports "peakMemMiB", the process' peak resident memory so far.

#include "device/keyboardlink.h"
#include "emulator/emulatedservice.h"
#include "platform/handshake.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "presentation/languagetexts.h"
#include "ui/main/tesmarindlg.h"
#include "ui/main/windowsyncview.h"

#include "testsettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tesmarin;
using std::chrono::microseconds;
using tesmarin::ui::test::FixedLanguage;
using tesmarin::ui::test::MemorySettings;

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

class SilentPrompter final : public ui::Prompter
{
public:
    void inform(QWidget*, const QString&) override {}
    bool ask(QWidget*, const QString&) override { return true; }
    QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&) override { return {}; }
};

// Moves what the flows move, through the real command set.
class TransferKeyboard final : public ui::KeyboardSide
{
public:
    explicit TransferKeyboard(device::CommandSet& commands) : m_commands(commands) {}
    void setView(ui::WindowSyncView* view) { m_view = view; }

    int syncFromKeyboard(ui::ChangedState) override
    {
        device::KeyMap map{};
        for (int p = 0; p < device::kProfileCount; ++p)
            m_commands.readKeyMap(p, map);
        std::vector<std::uint8_t> macros(8192);
        m_commands.readMacroArea(macros);
        m_view->redrawKeyButtons();
        return 1;
    }
    void applyToKeyboard() override
    {
        m_view->showBusy();
        {
            const auto sequence = m_commands.lockSequence();
            m_commands.beginSession();
            const std::vector<std::uint8_t> macros(4096, 0);
            m_commands.writeMacroArea(macros);
            m_commands.writeKeyMap(0, device::builtInDefaultKeyMap());
            m_commands.endSession();
        }
        m_view->hideBusy();
    }
    int switchProfile(int profile) override
    {
        m_commands.setActiveProfile(profile);
        device::KeyMap map{};
        m_commands.readKeyMap(profile, map);
        m_view->redrawKeyButtons();
        return 1;
    }
    void restoreFromFile() override {}
    void backupToFile() override {}
    int activeProfile() override { return m_commands.activeProfile(); }
    void writeReportRate(int, int) override {}
    std::string workingCopyName() const override { return "$Profile0"; }
    bool hasAssignment(int, int) override { return false; }
    void clearAssignments(int, std::span<const int>) override {}

private:
    device::CommandSet& m_commands;
    ui::WindowSyncView* m_view = nullptr;
};

struct Rig
{
    Rig()
    {
        emulator::EmulatedService::makeCurrent(&service);
        if (!link.open(emulator::EmulatedService::entries()).ok)
            std::abort();
        paths = platform::modulePathsFor(QStringLiteral(TESMARIN_BIN_DIR_DEFAULT "/tesmarin"));
        texts = std::make_unique<presentation::LanguageTexts>(paths.moduleFolder.toStdString(), language);
    }
    ~Rig() { emulator::EmulatedService::makeCurrent(nullptr); }

    std::unique_ptr<ui::CTesmarinDlg> makeWindow(ui::KeyboardSide& keyboard)
    {
        ui::MainWindowParts parts;
        parts.paths = paths;
        parts.texts = texts.get();
        parts.settings = &settings;
        parts.keyboard = &keyboard;
        parts.editor = &editor;
        parts.prompter = &prompter;
        auto window = std::make_unique<ui::CTesmarinDlg>(parts);
        if (!window->initialise())
            std::abort();
        return window;
    }

    emulator::EmulatedKeyboard keyboard;
    emulator::EmulatedService service{keyboard};
    device::KeyboardLink link;
    platform::ModulePaths paths;
    FixedLanguage language;
    std::unique_ptr<presentation::LanguageTexts> texts;
    MemorySettings settings;
    ui::NoKeyEditor editor;
    SilentPrompter prompter;
};

enum Transfer
{
    Apply,
    Switch,
    ArrivalSync
};

void UiStall(benchmark::State& state)
{
    Rig rig;
    TransferKeyboard keyboard(rig.link.commands());
    auto window = rig.makeWindow(keyboard);
    ui::WindowSyncView view(*window);
    keyboard.setView(&view);
    window->setDeviceCount(1);
    window->windowMessage(platform::kOpenHandshake);
    rig.service.setFaults(emulator::FaultPlan{.latency = microseconds(1000)});
    // The first paint of the window is start-up, not part of a transfer.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    qint64 worstNs = 0;
    std::vector<double> stalls;
    int profile = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        QEventLoop loop;
        QTimer done;
        done.setInterval(1);
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (!window->isJobRunning())
                loop.quit();
        });
        clock.start();
        tick.start();
        switch (Transfer(state.range(0))) {
        case Apply:
            window->setChanged(true);
            window->command(1006);
            break;
        case Switch:
            profile = (profile + 1) % 3;
            window->command(1135 + profile);
            break;
        case ArrivalSync:
            window->postWindowMessage({platform::kMsgProfile, platform::kTagProfile, 0});
            QCoreApplication::processEvents();
            break;
        }
        done.start();
        loop.exec();
        worstNs = std::max(worstNs, longest);
        stalls.push_back(double(longest) / 1e6);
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

void StartToShown(benchmark::State& state)
{
    Rig rig;
    TransferKeyboard keyboard(rig.link.commands());
    for (auto _ : state) {
        auto window = rig.makeWindow(keyboard);
        ui::WindowSyncView view(*window);
        keyboard.setView(&view);
        window->setDeviceCount(1);
        window->windowMessage(platform::kOpenHandshake);
        benchmark::DoNotOptimize(window->grab());
        QCoreApplication::processEvents();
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
// opens only when a keyboard arrives.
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

void ProcessMinimalWindowShown(benchmark::State& state)
{
    ProcessHome home;
    const QTemporaryDir& root = home.root;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(benchEnvironment(root));
        process.start(QStringLiteral(MINIMAL_WINDOW), {});
        if (!process.waitForFinished(20000))
            state.SkipWithError("the minimal program did not end");
    }
}
BENCHMARK(ProcessMinimalWindowShown)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

#ifdef TESMARIN_PROGRAM
void ProcessProgramReady(benchmark::State& state)
{
    ProcessHome home;
    const QTemporaryDir& root = home.root;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(benchEnvironment(root));
        process.start(QStringLiteral(TESMARIN_PROGRAM), {QStringLiteral("--emulate")});
        process.waitForStarted();
        const QString endpoint =
            root.filePath(QStringLiteral("runtime/tesmarin-%1").arg(process.processId()));
        while (!QFile::exists(endpoint) && process.state() == QProcess::Running)
            QThread::usleep(200);
        state.PauseTiming();
        if (process.state() != QProcess::Running)
            state.SkipWithError("the program ended");
        platform::sendHandshake(endpoint, platform::kKillHandshake);
        process.waitForFinished(20000);
        state.ResumeTiming();
    }
}
BENCHMARK(ProcessProgramReady)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);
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
