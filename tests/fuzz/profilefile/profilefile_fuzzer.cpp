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

// A short input may announce 100 macros and make every record name the same
// long text; writing such images back is slow and adds nothing, so the round
// trip is kept to images of a few macros.
constexpr std::uint64_t kRoundTripSizeLimit = 1 << 18;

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

    // Kept from input to input: loading must replace everything a previous
    // file left behind.
    static model::ProfileImage image;
    if (storage::loadProfileBytes(bytes, image) != 1)
        return 0;
    require(image.macroCount() <= model::kMaxMacroCount);
    if (model::expectedTotalSize(image.macroCount(), image.stringBytes()) > kRoundTripSizeLimit)
        return 0;

    const std::vector<std::uint8_t> written = storage::profileFileBytes(image);
    require(!written.empty());
    if (check == storage::ProfileFileCheck::Valid)
        require(storage::checkProfileBytes(written) == storage::ProfileFileCheck::Valid);

    static model::ProfileImage again;
    require(storage::loadProfileBytes(written, again) == 1);
    require(*again.mainBlock() == *image.mainBlock());
    require(again.macroCount() == image.macroCount());
    for (std::size_t i = 0; i < image.macroCount(); ++i)
        require(again.macros()[i] == image.macros()[i]);
    // A text record whose text was bad keeps its old offset, which may name
    // another record's text once written; every text that was loaded returns.
    for (int p = 0; p < model::kProfileAreaCount; ++p) {
        for (int i = 0; i < model::kRecordsPerArea; ++i) {
            if (image.slotAt(p, i)->isEmpty())
                continue;
            require(model::carriesText(image.recordAt(p, i)->kind));
            require(*again.slotAt(p, i) == *image.slotAt(p, i));
        }
    }
    return 0;
}
