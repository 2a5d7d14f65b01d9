/*
 * Bounds JSON from outside before anything is built from it. parseBoundedJson refuses text over
 * maxSize, then parses with a callback that throws a private exception once nesting passes
 * maxDepth, and turns that and the library's exceptions into an error string.
 * parseBoundedJsonObject adds the object check, and readBoundedFile supplies text capped one byte
 * past a limit.
 */
#include "model/boundedjson.h"

#include <fstream>
#include <system_error>

namespace tesmarin::model {

namespace {

// Thrown by the parser's callback to stop at once.
struct TooDeep
{
};

} // namespace

std::optional<nlohmann::json> parseBoundedJson(std::string_view text, const JsonBounds& bounds,
                                               std::string& error)
{
    if (text.size() > bounds.maxSize) {
        error = "the file is larger than " + std::to_string(bounds.maxSize) + " bytes";
        return std::nullopt;
    }
    const nlohmann::json::parser_callback_t bounded = [&bounds](int depth, nlohmann::json::parse_event_t,
                                                                nlohmann::json&) {
        // Throwing ends the parse at once; returning false would only drop this value and keep
        // parsing.
        if (depth > bounds.maxDepth)
            throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::json::parse(text, bounded);
    } catch (const nlohmann::json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ...",
        // "[json.exception.out_of_range.406] number overflow parsing '1e999'"
        const std::string_view what = e.what();
        // Keeps only the text after the first "] "; a message without that mark is kept whole.
        const std::size_t prefix = what.find("] ");
        error = std::string(prefix == std::string_view::npos ? what : what.substr(prefix + 2));
    } catch (const TooDeep&) {
        error = "nested more than " + std::to_string(bounds.maxDepth) + " levels deep";
    }
    return std::nullopt;
}

std::optional<nlohmann::json> parseBoundedJsonObject(std::string_view text, const JsonBounds& bounds,
                                                     std::string& error)
{
    std::optional<nlohmann::json> parsed = parseBoundedJson(text, bounds, error);
    // A failed parse passes through with its error already set; only a parsed non-object is
    // refused here.
    if (parsed && !parsed->is_object()) {
        error = "the file does not hold a JSON object";
        return std::nullopt;
    }
    return parsed;
}

std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t maxSize,
                                           std::string& error)
{
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        error = "not a regular file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be opened for reading";
        return std::nullopt;
    }
    // With maxSize 100, a 100-byte file yields 100 bytes and any larger one 101, which a size
    // bound of 100 then refuses.
    std::string text(maxSize + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    // A short file sets eof and fail, which is normal; only bad() means the read failed.
    if (in.bad()) {
        error = "read error";
        return std::nullopt;
    }
    return text;
}

} // namespace tesmarin::model
