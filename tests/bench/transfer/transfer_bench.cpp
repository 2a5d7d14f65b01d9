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

#include "device/keyboardlink.h"
#include "emulator/emulatedservice.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <numeric>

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

void reportRatio(benchmark::State& state, double seconds, double emulatorSeconds, std::size_t exchanges)
{
    const double wireMinimum = double(state.iterations()) * double(exchanges) * 0.002;
    state.counters["ratio"] = seconds / wireMinimum;
    state.counters["programRatio"] = (seconds - emulatorSeconds + wireMinimum) / wireMinimum;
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
