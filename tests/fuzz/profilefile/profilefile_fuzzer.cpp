// Profile files from anywhere: checking and loading arbitrary bytes must stay
// inside the input, and whatever loads must write back and load again with
// the same blocks and texts.

#include "model/profileimage.h"
#include "storage/profilefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace tesmarin;

namespace {

// A few kilobytes of input can make every record name the same long text;
// writing that back is not what this target is about.
constexpr std::uint32_t kRoundTripStringLimit = 1 << 22;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const storage::ProfileFileCheck check = storage::checkProfileBytes(bytes);

    model::ProfileImage image;
    if (storage::loadProfileBytes(bytes, image) != 1 || image.stringBytes() > kRoundTripStringLimit)
        return 0;
    require(image.macroCount() <= model::kMaxMacroCount);

    const std::vector<std::uint8_t> written = storage::profileFileBytes(image);
    require(!written.empty());
    if (check == storage::ProfileFileCheck::Valid)
        require(storage::checkProfileBytes(written) == storage::ProfileFileCheck::Valid);

    model::ProfileImage again;
    require(storage::loadProfileBytes(written, again) == 1);
    require(*again.mainBlock() == *image.mainBlock());
    require(again.macroCount() == image.macroCount());
    for (std::size_t i = 0; i < image.macroCount(); ++i)
        require(again.macros()[i] == image.macros()[i]);
    // A text record whose text was bad keeps its old offset, which may name
    // another record's text once written; every text that was loaded returns.
    for (int p = 0; p < model::kProfileAreaCount; ++p) {
        for (int i = 0; i < model::kRecordsPerArea; ++i) {
            if (!image.slotAt(p, i)->isEmpty())
                require(*again.slotAt(p, i) == *image.slotAt(p, i));
        }
    }
    return 0;
}
