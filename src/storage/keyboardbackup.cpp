/*
 * Writes a download of the keyboard, merged with the keeper, to a file atomically. A failure comes
 * back with a reason the user can read.
 */
#include "storage/keyboardbackup.h"

#include "model/atomicfile.h"
#include "model/profileimage.h"
#include "storage/keptrecords.h"

namespace tesmarin::storage {

KeyboardBackup backupKeyboard(const device::CodecContext& context, const std::filesystem::path& keeper,
                              const std::filesystem::path& file)
{
    const auto image = downloadKeeping(context, keeper);
    if (!image)
        return {false, "cannot read the keyboard's key maps and macros"};
    std::error_code error;
    if (!model::writeFileAtomically(file, *image, error))
        return {false, file.string() + ": cannot be written: " + error.message()};
    // The macro count is the image's length past the main block, counted in whole macro records.
    return {true, {}, (image->size() - model::kMainBlockSize) / model::kMacroRecordSize};
}

} // namespace tesmarin::storage
