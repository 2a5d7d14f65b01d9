/*
 * Downloads the keyboard's image and, when the keeper is a valid profile file, carries the
 * keeper's program-only records into the download before encoding it again. Any failure on the
 * keeper side returns the download as read.
 */
#include "storage/keptrecords.h"

#include "storage/profilefile.h"

namespace tesmarin::storage {

std::optional<std::vector<std::uint8_t>> downloadKeeping(const device::CodecContext& context,
                                                         const std::filesystem::path& keeper)
{
    std::optional<std::vector<std::uint8_t>> bytes = device::downloadImage(context);
    if (!bytes || keeper.empty() || checkProfileFile(keeper) != ProfileFileCheck::Valid)
        return bytes;
    model::ProfileImage kept;
    model::ProfileImage image;
    if (!loadProfileFile(keeper, kept) || !kept.hasMainBlock() || !loadProfileBytes(*bytes, image) ||
        !image.hasMainBlock())
        return bytes;
    device::carryOverUnheldRecords(kept, image, context.defaults.keyMap());
    std::vector<std::uint8_t> merged = profileFileBytes(image);
    // An empty encoding means building the bytes failed, so the download stays as read.
    if (!merged.empty())
        *bytes = std::move(merged);
    return bytes;
}

} // namespace tesmarin::storage
