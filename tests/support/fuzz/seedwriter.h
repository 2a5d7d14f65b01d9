#pragma once

// What the programs that write fuzz seeds share: their command line and
// their files.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>

namespace tesmarin::testsupport {

// The one argument, the folder to write the seeds into (created, with
// `subfolders`); none after a usage message.
inline std::optional<std::filesystem::path> seedFolder(int argc, char** argv,
                                                       std::initializer_list<const char*> subfolders = {})
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return std::nullopt;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const char* subfolder : subfolders)
        std::filesystem::create_directories(folder / subfolder);
    return folder;
}

inline bool writeSeed(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

inline bool writeSeed(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    return writeSeed(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace tesmarin::testsupport
