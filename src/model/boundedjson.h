#pragma once

// JSON read from outside (state files, profile exports): bounded in size and
// nesting before anything is built from it, and no exception leaves.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesmarin::model {

struct JsonBounds
{
    std::size_t maxSize = 0; // bytes
    int maxDepth = 0;        // nesting of objects and arrays
};

// The document, or nullopt with `error` saying why: "the file is larger than
// N bytes", "nested more than N levels deep", or the parser's message naming
// the line and column ("parse error at line 3, column 7: ...").
std::optional<nlohmann::json> parseBoundedJson(std::string_view text, const JsonBounds& bounds,
                                               std::string& error);
// The same for a document that must be an object: other documents give
// "the file does not hold a JSON object".
std::optional<nlohmann::json> parseBoundedJsonObject(std::string_view text, const JsonBounds& bounds,
                                                     std::string& error);

// A regular file's bytes, at most one past `maxSize`, so a larger file is
// refused without being read whole; nullopt with `error` saying why ("not a
// regular file", "cannot be opened for reading", "read error").
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t maxSize,
                                           std::string& error);

} // namespace tesmarin::model
