#pragma once

// What tesmarinctl prints as JSON, through the JSON library: escaping is the
// library's, so a file name or a text from a file cannot break the output.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tesmarin::cli {

// Members in the order they were added.
using Json = nlohmann::ordered_json;

// Two-space indented, ending in a line break (documents such as `info --json`).
std::string indentedJson(const Json& value);
// On one line with a space after each ',' and ':' (short results such as
// `status --json`), ending in a line break.
std::string oneLineJson(const Json& value);
// A quoted JSON string: also shows outside texts safely on a terminal.
std::string jsonQuoted(std::string_view utf8);

} // namespace tesmarin::cli
