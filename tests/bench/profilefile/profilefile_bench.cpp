// Validating, loading and saving the largest profile file (100 macros of 2000
// events, a text in every record), each against a plain read or write of the
// same bytes in the same run. Counter "ratio" is the operation's time over
// the plain one's; the goal is at most 2.

#include "model/builders.h"
#include "model/profileimage.h"
#include "scratchfolder.h"
#include "storage/profilefile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace tesmarin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Every record gets a text of this many UTF-16 units, so the size of the text storage grows
// directly with this value.
constexpr int kTextLength = 100;

// Starts from the default image and turns each record of each profile area into a text block, then
// adds kMaxMacroCount macros, each with a name of kMaxNameLength and kMaxMacroEventCount events.
model::ProfileImage largestImage()
{
    model::ProfileImage image;
    image.createDefaultImage();
    for (int p = 0; p < model::kProfileAreaCount; ++p) {
        for (int i = 0; i < model::kRecordsPerArea; ++i) {
            *image.recordAt(p, i) = {model::AssignmentKind::TextBlock, 0, 0, {}};
            // The letter cycles with the record index: record 0 gets 'a', and record 27 gets 'b'
            // because 27 % 26 = 1.
            image.setSlotText(p, i, std::u16string(kTextLength, char16_t(u'a' + i % 26)));
        }
    }
    const std::u16string name(model::MacroRecord::kMaxNameLength, u'm');
    const std::vector<model::MacroEvent> events = testsupport::numberedEvents(model::kMaxMacroEventCount);
    std::vector<model::MacroRecord> macros;
    // Macro ids start at 1: m = 0 gives id 1, and the last macro gets kMaxMacroCount.
    for (std::size_t m = 0; m < model::kMaxMacroCount; ++m)
        macros.push_back(testsupport::makeMacro(std::uint16_t(m + 1), name, events));
    image.setMacros(std::move(macros));
    return image;
}

struct Files
{
    Files()
    {
        image = largestImage();
        source = folder / "largest.tsm";
        // Every benchmark reads this file, so a write that does not return 1 ends the run before
        // any timing starts.
        if (storage::writeProfileFile(source, image) != 1)
            std::abort();
        // These are the image's file bytes, held in memory. BM_Save writes them as its plain
        // operation, and compare counts their size as bytes processed.
        bytes = storage::profileFileBytes(image);
    }

    // Members are initialised in declaration order, so scratch must stay above folder, which takes
    // its path.
    tesmarin::test::ScratchFolder scratch{"tesmarin-bench"};
    const fs::path folder = scratch.path();
    fs::path source;
    model::ProfileImage image;
    std::vector<std::uint8_t> bytes;
};

Files& files()
{
    // The fixture is built on the first call, before that benchmark's timing loop. Every later
    // benchmark reuses the same files and image.
    static Files f;
    return f;
}

std::vector<std::uint8_t> rawRead(const fs::path& path)
{
    // Seeks to the end to size the buffer and reads the whole file in one fread; a short read
    // aborts.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    std::vector<std::uint8_t> data(std::size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(data.data(), 1, data.size(), f) != data.size())
        std::abort();
    std::fclose(f);
    return data;
}

// Cached returns once fclose is done and leaves the data in the page cache. Synced also waits
// until the data is on disk.
enum class Durability
{
    Cached,
    Synced
};

void rawWrite(const fs::path& path, const std::vector<std::uint8_t>& data, Durability durability)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (std::fwrite(data.data(), 1, data.size(), f) != data.size())
        std::abort();
    if (durability == Durability::Synced) {
        // The stdio buffer is flushed first so that fsync sees every byte written; without it,
        // buffered data would miss the sync.
        std::fflush(f);
        ::fsync(::fileno(f));
    }
    std::fclose(f);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs the plain operation and the measured one alternately, so both see the
// same caches, and reports the measured one's time and the ratio.
template <typename Plain, typename Measured>
void compare(benchmark::State& state, Plain plain, Measured measured)
{
    // The totals sum over all iterations, so ratio weighs long iterations more than an average of
    // per-iteration ratios would.
    double plainTotal = 0, measuredTotal = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        plain();
        const auto t1 = Clock::now();
        measured();
        const auto t2 = Clock::now();
        plainTotal += seconds(t1 - t0);
        measuredTotal += seconds(t2 - t1);
        // Only the measured operation's time is reported; UseManualTime leaves the plain run out.
        state.SetIterationTime(seconds(t2 - t1));
    }
    state.counters["plain_ms"] = benchmark::Counter(plainTotal * 1e3 / double(state.iterations()));
    // For example, with 2 ms plain and 3 ms measured per iteration, ratio is 1.5.
    state.counters["ratio"] = benchmark::Counter(measuredTotal / plainTotal);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(files().bytes.size()));
}

class NoMessages : public storage::ProfileFileView
{
public:
    // Any format error aborts, so a validation that reports a problem ends the run instead of
    // passing silently.
    void showFormatError(const fs::path&, storage::ProfileFileCheck) override { std::abort(); }
};

void BM_Validate(benchmark::State& state)
{
    Files& f = files();
    NoMessages view;
    compare(
        state, [&] { benchmark::DoNotOptimize(rawRead(f.source)); },
        [&] {
            if (storage::validateProfileFile(f.source, view) != 1)
                std::abort();
        });
}

void BM_Load(benchmark::State& state)
{
    Files& f = files();
    compare(
        state, [&] { benchmark::DoNotOptimize(rawRead(f.source)); },
        [&] {
            // The image is created fresh in each iteration, so its construction counts toward the
            // load time.
            model::ProfileImage image;
            if (storage::loadProfileFile(f.source, image) != 1)
                std::abort();
            benchmark::DoNotOptimize(image);
        });
}

void BM_Save(benchmark::State& state)
{
    Files& f = files();
    // Any nonzero argument selects Synced.
    const Durability durability = state.range(0) ? Durability::Synced : Durability::Cached;
    compare(
        state, [&] { rawWrite(f.folder / "plain.tsm", f.bytes, durability); },
        [&] {
            // Saves to a different name from the plain write, so neither operation overwrites the
            // other's file.
            if (storage::writeProfileFile(f.folder / "saved.tsm", f.image) != 1)
                std::abort();
        });
}

} // namespace

BENCHMARK(BM_Validate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->UseManualTime()->Unit(benchmark::kMillisecond);
// Save flushes the file to disk before renaming it; argument 1 makes the
// plain write flush as well, argument 0 leaves it in the page cache.
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
