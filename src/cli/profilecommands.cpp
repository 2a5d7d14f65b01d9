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

void printError(const std::filesystem::path& path, const std::string& what)
{
    std::fprintf(stderr, "tesmarinctl: %s: %s\n", path.string().c_str(), what.c_str());
}

bool writeText(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    std::error_code error;
    if (model::writeFileAtomically(path, bytes, error))
        return true;
    printError(path, "cannot be written: " + error.message());
    return false;
}

// The whole file, or nullopt with the reason told; at most `limit` bytes.
std::optional<std::string> readText(const std::filesystem::path& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    if (!in || std::filesystem::is_directory(path, error)) {
        printError(path, std::filesystem::exists(path, error) ? "cannot be opened" : "no such file");
        return std::nullopt;
    }
    std::string text(limit + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (in.bad()) {
        printError(path, "read error");
        return std::nullopt;
    }
    if (text.size() > limit) {
        printError(path, "larger than " + std::to_string(limit) + " bytes");
        return std::nullopt;
    }
    return text;
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

int runExport(const GlobalOptions&, const CommandArguments& arguments)
{
    const storage::ProfileFileCheck check = validateProfileArgument(arguments.file);
    if (check != storage::ProfileFileCheck::Valid)
        return exitCodeOfCheck(check);
    model::ProfileImage image;
    if (storage::loadProfileFile(arguments.file, image) != 1 || !image.hasMainBlock()) {
        printError(arguments.file, "cannot be read");
        return ExitFailure;
    }
    const std::string json = storage::profileToJson(image, englishTexts());
    return writeText(arguments.output, bytesOf(json)) ? ExitOk : ExitFailure;
}

int runImport(const GlobalOptions&, const CommandArguments& arguments)
{
    const std::optional<std::string> json = readText(arguments.file, storage::kMaxProfileJsonSize);
    if (!json)
        return ExitFailure;
    model::ProfileImage image;
    std::string error;
    if (!storage::profileFromJson(*json, englishTexts(), image, error)) {
        printError(arguments.file, error);
        return ExitFailure;
    }
    const std::vector<std::uint8_t> bytes = storage::profileFileBytes(image);
    if (bytes.empty()) {
        printError(arguments.output, "the profile is too large for a profile file");
        return ExitFailure;
    }
    return writeText(arguments.output, bytes) ? ExitOk : ExitFailure;
}

} // namespace tesmarin::cli
