// What one exchange with the keyboard costs the program, and how close whole
// transfers come to the time the wire itself needs.
//
// The emulated keyboard stands in for the hardware. With no latency, an
// exchange measures the program's own cost plus the emulator's hand-over
// between threads; RawRoundTrip measures that hand-over alone, so the
// difference is the program's share. With 1 ms per report each way the wire
// needs 2 ms per exchange; "ratio" is the measured time over that minimum.
// The emulator's sleeps wake late on a busy machine, which is no cost of the
// program: "programRatio" replaces the time the emulator held each report by
// the exact wire time, leaving the program's own time on top of the minimum.
// A session ends with a 10 ms pause the keyboard needs before its end
// command; flows that hold a session count it in their minimum.

#include "device/keyboardlink.h"
#include "emulator/emulatedservice.h"
#include "model/builders.h"
#include "storage/profilefile.h"
#include "storage/profilesync.h"
#include "sync/recordingview.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

using namespace tesmarin;
using std::chrono::microseconds;

namespace {

struct Bench
{
    explicit Bench(microseconds latency)
    {
        emulator::EmulatedService::makeCurrent(&service);
        if (!link.open(emulator::EmulatedService::entries()).ok)
            std::abort();
        service.setFaults(emulator::FaultPlan{.latency = latency});
    }

    emulator::EmulatedKeyboard keyboard;
    emulator::EmulatedService service{keyboard};
    device::KeyboardLink link;
};

// pauses: the 10 ms the keyboard is given before each end of a session, part
// of the protocol's own minimum.
void reportRatio(benchmark::State& state, double seconds, double emulatorSeconds, std::size_t exchanges,
                 std::size_t pauses = 0)
{
    const double iterations = double(state.iterations());
    const double exchangeMinimum = iterations * double(exchanges) * 0.002;
    const double wireMinimum = exchangeMinimum + iterations * double(pauses) * 0.010;
    state.counters["ratio"] = seconds / wireMinimum;
    // The pauses are the program's own sleeps: they stay in `seconds`.
    state.counters["programRatio"] = (seconds - emulatorSeconds + exchangeMinimum) / wireMinimum;
    state.counters["exchanges"] = double(exchanges);
}

double takeEmulatorSeconds(Bench& bench)
{
    return std::chrono::duration<double>(bench.service.takeWireTime()).count();
}

// The program's full path: command report, transaction, HID connection, callback.
void Exchange(benchmark::State& state)
{
    Bench bench(microseconds(0));
    device::SettingsBlock settings{};
    for (auto _ : state) {
        if (bench.link.commands().readSettings(settings) != device::CommandOk)
            state.SkipWithError("no reply");
    }
}
BENCHMARK(Exchange)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same exchange through the contract's entries with the least client code:
// what the emulator and the thread hand-over cost by themselves.
std::mutex g_rawMutex;
std::condition_variable g_rawReplied;
bool g_rawDone = false;

std::int32_t rawCallback(const HidServEvent*)
{
    std::lock_guard lock(g_rawMutex);
    g_rawDone = true;
    g_rawReplied.notify_one();
    return 1;
}

void RawRoundTrip(benchmark::State& state)
{
    emulator::EmulatedKeyboard keyboard;
    emulator::EmulatedService service(keyboard);
    service.init(0);
    const HidServUnitSelector selector = device::selectorOf(device::HidUnit::Control);
    std::uint32_t id = 0;
    service.requestAsyncRead(&selector, rawCallback, 1,
                             hidservCheckValue(&selector, rawCallback, 1, nullptr, 0), &id);
    const device::CommandReport request(device::command::kReadSettings, 48, 0);
    const std::uint32_t check = hidservCheckValue(&selector, nullptr, 0, request.bytes().data(), 64);
    for (auto _ : state) {
        std::unique_lock lock(g_rawMutex);
        g_rawDone = false;
        lock.unlock();
        service.requestWrite(&selector, nullptr, 0, request.bytes().data(), 64, check, nullptr);
        lock.lock();
        g_rawReplied.wait(lock, [] { return g_rawDone; });
    }
}
BENCHMARK(RawRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void KeyMapWrite(benchmark::State& state)
{
    Bench bench(microseconds(1000));
    device::KeyMap map = device::builtInDefaultKeyMap();
    double seconds = 0;
    takeEmulatorSeconds(bench);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (bench.link.commands().writeKeyMap(1, map) != device::CommandOk)
            state.SkipWithError("write failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportRatio(state, seconds, takeEmulatorSeconds(bench), 6);
}
BENCHMARK(KeyMapWrite)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void MacroAreaWrite(benchmark::State& state)
{
    Bench bench(microseconds(1000));
    std::vector<std::uint8_t> area(8192);
    std::iota(area.begin(), area.end(), std::uint8_t(0));
    double seconds = 0;
    takeEmulatorSeconds(bench);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (bench.link.commands().writeMacroArea(area) != device::CommandOk)
            state.SkipWithError("write failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    reportRatio(state, seconds, takeEmulatorSeconds(bench), 147);
}
BENCHMARK(MacroAreaWrite)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The synchronisation flows against the keyboard: Restore sends three key
// maps and a macro area filled to the default capacity (8192 bytes); Apply
// sends the active profile's key map and the macros after one key changed.
struct FlowBench : Bench
{
    enum class Macros
    {
        None,
        FillDefaultCapacity,
    };

    explicit FlowBench(Macros macros) : Bench(microseconds(1000))
    {
        std::filesystem::remove_all(documents);
        std::filesystem::create_directories(documents);
        link.commands().setMacroCapacity(8192);
        link.commands().activeProfile();
        std::scoped_lock lock(images.imageLock());
        model::ProfileImage& image = images.editImage();
        image.createDefaultImage();
        if (macros == Macros::FillDefaultCapacity)
            image.setMacros(macrosFilling(8192));
        restoreFile = documents / "restore.tsm";
        storage::writeProfileFile(restoreFile, image);
        storage::createDefaultProfileFile(storage::workingCopyPath(0, [this] { return documents; }));
    }
    ~FlowBench() { std::filesystem::remove_all(documents); }

    // Named macros whose area, names included, is exactly `bytes` long.
    static std::vector<model::MacroRecord> macrosFilling(std::size_t bytes)
    {
        constexpr std::size_t kCount = 20;
        std::vector<model::MacroRecord> macros;
        std::size_t left = bytes - 16 - 2 * kCount;
        for (std::size_t i = 0; i < kCount; ++i) {
            const std::size_t share = left / (kCount - i);
            const std::size_t events = (share - 4 - 10) / 4;
            macros.push_back(testsupport::makeMacro(std::uint16_t(i + 1), u"Macro",
                                                    testsupport::numberedEvents(int(events))));
            left -= 4 + 4 * events + 10;
        }
        macros.back().setName(std::u16string(5 + left / 2, u'm'));
        return macros;
    }

    std::size_t exchangesSent() { return keyboard.requests().size(); }

    const std::filesystem::path documents =
        std::filesystem::temp_directory_path() / ("tesmarin-bench-" + std::to_string(::getpid()));
    std::filesystem::path restoreFile;
    model::ProfileImages images;
    device::DefaultKeyMap defaults;
    testsupport::RecordingView view;
    storage::ProfileSync sync{images, link.commands(), defaults, view, [this] { return documents; }};
};

void Restore(benchmark::State& state)
{
    FlowBench bench(FlowBench::Macros::FillDefaultCapacity);
    double seconds = 0;
    std::size_t exchanges = 0;
    takeEmulatorSeconds(bench);
    for (auto _ : state) {
        bench.keyboard.clearRequests();
        const auto start = std::chrono::steady_clock::now();
        if (bench.sync.restoreFromPath(bench.restoreFile) != 1)
            state.SkipWithError("restore failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        exchanges = bench.exchangesSent();
        bench.view.takeLog();
    }
    reportRatio(state, seconds, takeEmulatorSeconds(bench), exchanges, 1);
}
BENCHMARK(Restore)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ApplyOneKey(benchmark::State& state)
{
    FlowBench bench(FlowBench::Macros(state.range(0)));
    const int row = int(model::rowOf(0x01E));
    double seconds = 0;
    std::size_t exchanges = 0;
    takeEmulatorSeconds(bench);
    for (auto _ : state) {
        {
            std::scoped_lock lock(bench.images.imageLock());
            model::KeyAssignment& record = *bench.images.editImage().recordAt(0, row);
            record = {model::AssignmentKind::Function, 0, record.value ? 0u : 1u, {}};
        }
        bench.view.changed = true;
        bench.keyboard.clearRequests();
        const auto start = std::chrono::steady_clock::now();
        bench.sync.applyToKeyboard();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (bench.view.changed)
            state.SkipWithError("apply failed");
        exchanges = bench.exchangesSent();
        bench.view.takeLog();
    }
    reportRatio(state, seconds, takeEmulatorSeconds(bench), exchanges, 1);

    // With nothing changed, Apply sends nothing.
    bench.keyboard.clearRequests();
    bench.sync.applyToKeyboard();
    if (bench.exchangesSent() != 0)
        state.SkipWithError("an unchanged Apply sent reports");
}
BENCHMARK(ApplyOneKey)
    ->Arg(int(FlowBench::Macros::None))
    ->Arg(int(FlowBench::Macros::FillDefaultCapacity))
    ->ArgName("macros")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
#if defined(__linux__)
    // The emulator's wire delay is a timed sleep; the default timer slack
    // (50 us) would add to every report and count against the program.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
