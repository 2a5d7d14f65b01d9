/*
 * Carries out export and import between a profile file and its JSON form. Export loads the profile
 * through loadProfileArgument, turns it into JSON with the English texts and writes it. Import
 * reads the JSON under a size limit, parses it into a ProfileImage, builds the file's bytes, then
 * checks the fixed header values and the same byte check validate makes. Writing the output is the
 * last step of each command, so any earlier failure prints its reason and returns an exit code
 * with nothing written.
 */
#include "profilecommands.h"

#include "filecommands.h"

#include "model/atomicfile.h"
#include "storage/profilefile.h"
#include "storage/profilejson.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace tesmarin::cli {

namespace {

// Prints the message the atomic write left in the error code and returns false; callers turn that
// into ExitFailure.
bool writeText(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::error_code error;
    if (model::writeFileAtomically(path, bytes, error))
        return true;
    printFileError(path, "cannot be written: " + error.message());
    return false;
}

// The whole file, or nullopt with the reason told; at most `limit` bytes.
std::optional<std::string> readText(const std::filesystem::path& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    // A directory is refused even when the stream opened; exists then picks between the two
    // messages.
    if (!in || std::filesystem::is_directory(path, error)) {
        printFileError(path, std::filesystem::exists(path, error) ? "cannot be opened" : "no such file");
        return std::nullopt;
    }
    // One byte more than the limit is read so that an oversized file shows itself: with a limit of
    // 10, reading 11 bytes means the file is larger, while 10 bytes fit exactly.
    std::string text(limit + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // gcount is how many bytes the read took; a shorter file stops at its end, so the buffer
    // shrinks to that count.
    text.resize(std::size_t(in.gcount()));
    // Only bad() counts as a failure here, because failbit is set whenever the file is shorter
    // than limit + 1, which is the normal case.
    if (in.bad()) {
        printFileError(path, "read error");
        return std::nullopt;
    }
    if (text.size() > limit) {
        printFileError(path, "larger than " + std::to_string(limit) + " bytes");
        return std::nullopt;
    }
    return text;
}

// The header fields whose value the profile file format fixes, with their
// place in the JSON: a file that differs there is one validate refuses.
struct FixedHeaderField
{
    const char* pointer;
    // The ImageHeader member to compare, read through .* in checkImported.
    std::uint16_t model::ImageHeader::*field;
    std::uint16_t value;
};
constexpr FixedHeaderField kFixedHeaderFields[] = {
    {"/header/magic", &model::ImageHeader::magic, model::ImageHeader::kMagic},
    {"/header/headerSize", &model::ImageHeader::headerSize, std::uint16_t(model::ImageHeader::kSize)},
    {"/header/formatMajor", &model::ImageHeader::formatMajor, model::ImageHeader::kFormatMajor},
    {"/header/formatMinor", &model::ImageHeader::formatMinor, model::ImageHeader::kFormatMinor},
    {"/header/recordCount", &model::ImageHeader::recordCount, std::uint16_t(model::kRecordCount)},
};

// The profile file's bytes pass the same check validate makes; otherwise the
// reason is told, naming the JSON member at fault where there is one.
bool checkImported(const std::filesystem::path& json, const model::ImageHeader& header,
                   std::span<const std::uint8_t> bytes)
{
    // The fixed fields are compared first, in table order, so the first mismatch is reported by
    // its JSON pointer rather than by the generic byte check below.
    for (const FixedHeaderField& f : kFixedHeaderFields) {
        if (header.*(f.field) != f.value) {
            printFileError(json, std::string(f.pointer) + ": the profile file format fixes this at " +
                                     std::to_string(f.value));
            return false;
        }
    }
    if (const storage::ProfileFileCheck check = storage::checkProfileBytes(bytes);
        check != storage::ProfileFileCheck::Valid) {
        printFileError(json, std::string("would give an invalid profile file: ") + checkText(check));
        return false;
    }
    return true;
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    // A view over the string's own bytes; it stays valid only while text lives, which holds here
    // because json outlives the writeText call.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

int runExport(const GlobalOptions&, const CommandArguments& arguments)
{
    // Reading and writing the same path is refused before anything is loaded.
    if (refuseSameFile(arguments.file, arguments.output, "the profile file to read"))
        return ExitUsage;
    model::ProfileImage image;
    if (const int loaded = loadProfileArgument(arguments.file, image); loaded != ExitOk)
        return loaded;
    const std::string json = storage::profileToJson(image, englishTexts());
    return writeText(arguments.output, bytesOf(json)) ? ExitOk : ExitFailure;
}

int runImport(const GlobalOptions&, const CommandArguments& arguments)
{
    if (refuseSameFile(arguments.file, arguments.output, "the JSON file to read"))
        return ExitUsage;
    if (refuseIrregularInput(arguments.file))
        return ExitFailure;
    const std::optional<std::string> json = readText(arguments.file, storage::kMaxProfileJsonSize);
    if (!json)
        return ExitFailure;
    model::ProfileImage image;
    std::string error;
    if (!storage::profileFromJson(*json, englishTexts(), image, error)) {
        printFileError(arguments.file, error);
        return ExitFailure;
    }
    const std::vector<std::uint8_t> bytes = storage::profileFileBytes(image);
    // An empty byte vector is how profileFileBytes signals that the image does not fit; it is
    // reported against the output path.
    if (bytes.empty()) {
        printFileError(arguments.output, "the profile is too large for a profile file");
        return ExitFailure;
    }
    // Only when both the parsed header and the built bytes pass is the output written.
    if (!checkImported(arguments.file, image.mainBlock()->header, bytes))
        return ExitFailure;
    return writeText(arguments.output, bytes) ? ExitOk : ExitFailure;
}

} // namespace tesmarin::cli
