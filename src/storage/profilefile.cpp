/*
 * Reads, checks, loads and writes profile files: a main block of header and key records, then
 * macro records, then a string area of 16-bit texts. checkProfileFile reads the whole file through
 * readFile and judges its header with checkProfileBytes. loadProfileBytes fills a ProfileImage
 * from bytes and reads missing parts as zero. profileFileBytes lays an image out again in the same
 * order for atomic writing.
 */
#include "storage/profilefile.h"

#include "model/atomicfile.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <optional>
#include <system_error>

namespace tesmarin::storage {

using model::ImageHeader;
using model::ImageMainBlock;
using model::kMacroRecordSize;
using model::kMainBlockSize;

namespace {

// Sizes at or above this cannot be a profile file: totalSize is 32 bits.
constexpr std::uint64_t kFileSizeLimit = std::uint64_t(1) << 32;

// A whole file's bytes together with how reading them went. The bytes matter only when check is
// Valid.
struct FileBytes
{
    ProfileFileCheck check = ProfileFileCheck::Valid;
    std::vector<std::uint8_t> bytes;
};

// Reads a whole file, opened for reading only. sizeLimit: larger files are
// refused with BadFileSize before anything is read.
FileBytes readFile(const std::filesystem::path& path, std::uint64_t sizeLimit)
{
    FileBytes result;
    std::error_code ec;
    // With the error_code form, a status error yields a status for which exists is false, so the
    // path reads as Absent instead of throwing.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        result.check = ProfileFileCheck::Absent;
        return result;
    }
    std::ifstream in;
    // Only a regular file is opened. Anything else, such as a directory, stays closed and is
    // reported as CannotOpen.
    if (std::filesystem::is_regular_file(status))
        in.open(path, std::ios::binary);
    if (!in.is_open()) {
        result.check = ProfileFileCheck::CannotOpen;
        return result;
    }
    // The size comes from seeking to the end. A failed seek, or tellg returning -1, counts as
    // CannotOpen.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) {
        result.check = ProfileFileCheck::CannotOpen;
        return result;
    }
    // The limit is checked before allocating. A failed allocation in resize becomes OutOfMemory.
    if (std::uint64_t(size) >= sizeLimit) {
        result.check = ProfileFileCheck::BadFileSize;
        return result;
    }
    try {
        result.bytes.resize(std::size_t(size));
    } catch (const std::exception&) {
        result.check = ProfileFileCheck::OutOfMemory;
        return result;
    }
    in.read(reinterpret_cast<char*>(result.bytes.data()), size);
    // A file that shrank meanwhile keeps what could be read.
    result.bytes.resize(std::size_t(in.gcount()));
    return result;
}

// The part of bytes in [offset, offset + length), cut at the end of bytes.
std::span<const std::uint8_t> clampedPart(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                                          std::uint64_t length)
{
    // With 100 bytes, offset 90 and length 20 give bytes 90 to 99. An offset of 100 or more gives
    // an empty part.
    if (offset >= bytes.size())
        return {};
    return bytes.subspan(std::size_t(offset),
                         std::size_t(std::min<std::uint64_t>(length, bytes.size() - offset)));
}

// The text at offset in a string area of areaSize bytes of which present is
// what the file holds (the rest reads as zero). None when the offset lies
// outside the area or the text has no terminator inside it.
std::optional<std::u16string> textAt(std::span<const std::uint8_t> present, std::uint64_t areaSize,
                                     std::uint64_t offset)
{
    // Each 16-bit unit must lie wholly inside the area. With areaSize 10 and offset 4, units 'A',
    // 'B' and 0 at 4, 6 and 8 give "AB". Offset 9 gives none, since 11 exceeds 10.
    std::uint64_t end = offset;
    for (;; end += 2) {
        if (end + 2 > areaSize)
            return std::nullopt;
        if (model::readLe16(present, std::size_t(end)) == 0)
            break;
    }
    std::u16string text(std::size_t((end - offset) / 2), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(model::readLe16(present, std::size_t(offset + 2 * i)));
    return text;
}

} // namespace

// Absent, BadFileSize and every format error reach ProfileFileInvalid through the default case.
int resultOf(ProfileFileCheck check)
{
    switch (check) {
    case ProfileFileCheck::Valid:
        return ProfileFileValid;
    case ProfileFileCheck::CannotOpen:
        return ProfileFileCannotOpen;
    case ProfileFileCheck::OutOfMemory:
        return ProfileFileOutOfMemory;
    default:
        return ProfileFileInvalid;
    }
}

bool isFormatError(ProfileFileCheck check)
{
    // Relies on the enumerators' order: BadMagic and every check declared after it count as format
    // errors.
    return check >= ProfileFileCheck::BadMagic;
}

ProfileFileCheck checkProfileBytes(std::span<const std::uint8_t> bytes)
{
    // Too short for the main block, or too large for the 32-bit totalSize, is refused before the
    // header is read from the first bytes.
    if (bytes.size() < kMainBlockSize || bytes.size() >= kFileSizeLimit)
        return ProfileFileCheck::BadFileSize;
    const ImageHeader header = ImageHeader::read(bytes.first<ImageHeader::kSize>());
    if (header.magic != ImageHeader::kMagic)
        return ProfileFileCheck::BadMagic;
    if (header.headerSize != ImageHeader::kSize)
        return ProfileFileCheck::BadHeaderSize;
    if (header.formatMajor != ImageHeader::kFormatMajor || header.formatMinor != ImageHeader::kFormatMinor)
        return ProfileFileCheck::BadFormatVersion;
    // totalSize is checked first against the minimum. After the other fields, it is checked
    // against what the macro count and string bytes imply.
    if (header.totalSize < kMainBlockSize)
        return ProfileFileCheck::BadTotalSize;
    if (header.recordCount != model::kRecordCount)
        return ProfileFileCheck::BadRecordCount;
    if (header.macroCount > model::kMaxMacroCount)
        return ProfileFileCheck::TooManyMacros;
    if (header.headerFlag > 1)
        return ProfileFileCheck::BadHeaderFlag;
    // The file's own length is not compared: a short file still loads.
    if (header.totalSize != model::expectedTotalSize(header.macroCount, header.stringBytes))
        return ProfileFileCheck::BadTotalSize;
    if (header.headerSum != ImageHeader::byteSum(bytes.first<ImageHeader::kSize>()))
        return ProfileFileCheck::BadHeaderSum;
    return ProfileFileCheck::Valid;
}

ProfileFileCheck checkProfileFile(const std::filesystem::path& path)
{
    // readFile's failures pass through unchanged, so only bytes actually read reach the format
    // checks.
    const FileBytes file = readFile(path, kFileSizeLimit);
    if (file.check != ProfileFileCheck::Valid)
        return file.check;
    return checkProfileBytes(file.bytes);
}

int validateProfileFile(const std::filesystem::path& path, ProfileFileView& view, ProfileFileCheck* outcome)
{
    const ProfileFileCheck check = checkProfileFile(path);
    // outcome is optional. Only format errors are shown to the view; the rest reach the caller
    // through the returned result.
    if (outcome)
        *outcome = check;
    if (isFormatError(check))
        view.showFormatError(path, check);
    return resultOf(check);
}

int loadProfileBytes(std::span<const std::uint8_t> bytes, model::ProfileImage& image)
{
    // Strings from the previous load are released first. The main block and macro records are
    // reused and overwritten.
    image.releaseStrings();
    bool blockRead = false;
    try {
        // Every block is overwritten whole, so the image's storage is reused:
        // loading is what the program does most with large images.
        if (!image.hasMainBlock())
            image.setMainBlock(std::make_unique<ImageMainBlock>());
        ImageMainBlock& block = *image.mainBlock();
        // Input shorter than the main block is padded with zeros so that the block still reads.
        if (bytes.size() >= kMainBlockSize) {
            block.read(bytes.first<kMainBlockSize>());
        } else {
            std::vector<std::uint8_t> padded(kMainBlockSize, 0);
            std::copy(bytes.begin(), bytes.end(), padded.begin());
            block.read(std::span(padded).first<kMainBlockSize>());
        }
        blockRead = true;
        const std::uint16_t announcedMacros = block.header.macroCount;
        const std::uint32_t stringBytes = block.header.stringBytes;

        // Macros wholly past the end of the bytes read as all zero.
        const std::span<model::MacroRecord> macros = image.macrosToOverwrite(announcedMacros);
        for (std::size_t i = 0; i < macros.size(); ++i)
            macros[i].loadChecked(
                clampedPart(bytes, kMainBlockSize + i * kMacroRecordSize, kMacroRecordSize));

        // The string area lies where the header's own macro count puts it,
        // also when fewer macros were kept.
        const std::span<const std::uint8_t> area =
            clampedPart(bytes, model::expectedTotalSize(announcedMacros, 0), stringBytes);
        const auto& records = image.mainBlock()->records;
        std::uint32_t used = 0;
        // A text-carrying record's value, with its lowest bit cleared, is its text's byte offset
        // in the string area. Records without a terminated text there are skipped.
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (!model::carriesText(records[r].kind))
                continue;
            const auto text = textAt(area, stringBytes, records[r].value & ~std::uint32_t(1));
            if (!text)
                continue;
            model::StringSlot& slot =
                *image.slotAt(int(r) / model::kRecordsPerArea, int(r) % model::kRecordsPerArea);
            // On a failed setText the slot is emptied and stringBytes counts only the texts set so
            // far. The block and macros already loaded remain.
            try {
                slot.setText(*text);
            } catch (const std::exception&) {
                slot.clear();
                image.setStringBytes(used);
                return 0;
            }
            used += slot.size();
        }
        image.setStringBytes(used);
    } catch (const std::exception&) {
        // Nothing of the image loaded before may stay beside what was read.
        if (!blockRead) {
            // Before the block was read, the macros and header are released. After that point,
            // what was loaded stays.
            image.releaseMacros();
            image.releaseHeader();
        }
        return 0;
    }
    return 1;
}

int loadProfileFile(const std::filesystem::path& path, model::ProfileImage& image)
{
    // Neither a size limit nor a format check applies, so callers needing a valid file check it
    // first, as downloadKeeping does.
    const FileBytes file = readFile(path, std::numeric_limits<std::uint64_t>::max());
    if (file.check != ProfileFileCheck::Valid)
        return 0;
    return loadProfileBytes(file.bytes, image);
}

std::vector<std::uint8_t> profileFileBytes(model::ProfileImage& image)
{
    const ImageMainBlock* block = image.mainBlock();
    const std::uint64_t total = model::expectedTotalSize(image.macroCount(), image.stringBytes());
    // An empty vector signals no main block, a size past 32 bits or a failed allocation.
    // writeProfileFile reports all three as not_enough_memory.
    if (!block || total >= kFileSizeLimit)
        return {};
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(std::size_t(total));
    } catch (const std::exception&) {
        return {};
    }
    // The header is rewritten and the string offsets refreshed into the area after the macros
    // before block->write runs. The block written therefore carries both.
    image.rewriteHeader();
    const std::span<std::uint8_t> out(bytes);
    const std::size_t stringAreaOffset = std::size_t(model::expectedTotalSize(image.macroCount(), 0));
    image.refreshStringOffsets(out.subspan(stringAreaOffset));
    block->write(out.first<kMainBlockSize>());
    const auto macros = image.macros();
    for (std::size_t i = 0; i < macros.size(); ++i)
        macros[i].write(out.subspan(kMainBlockSize + i * kMacroRecordSize).first<kMacroRecordSize>());
    return bytes;
}

int writeProfileFile(const std::filesystem::path& path, model::ProfileImage& image)
{
    std::error_code error;
    return writeProfileFile(path, image, error);
}

int writeProfileFile(const std::filesystem::path& path, model::ProfileImage& image, std::error_code& error)
{
    const std::vector<std::uint8_t> bytes = profileFileBytes(image);
    if (bytes.empty()) {
        error = std::make_error_code(std::errc::not_enough_memory);
        return 0;
    }
    return model::writeFileAtomically(path, bytes, error) ? 1 : 0;
}

int saveWorkingCopy(model::ProfileImage& image, const DocumentsFolder& documents)
{
    const std::filesystem::path path = workingCopyPath(0, documents);
    std::error_code ec;
    // Only an existing working copy is overwritten; a missing one is not created here.
    if (path.empty() || !std::filesystem::exists(path, ec))
        return 0;
    return writeProfileFile(path, image);
}

int createDefaultProfileFile(const std::filesystem::path& path, std::error_code& error)
{
    try {
        // The default file is the default main block alone, with no macros and no strings.
        std::vector<std::uint8_t> bytes(kMainBlockSize);
        model::makeDefaultMainBlock()->write(std::span(bytes).first<kMainBlockSize>());
        return model::writeFileAtomically(path, bytes, error) ? 1 : 0;
    } catch (const std::exception&) {
        error = std::make_error_code(std::errc::not_enough_memory); // the buffers are all it makes
        return 0;
    }
}

int createDefaultProfileFile(const std::filesystem::path& path)
{
    std::error_code ignored;
    return createDefaultProfileFile(path, ignored);
}

} // namespace tesmarin::storage
