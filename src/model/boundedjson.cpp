#include "model/boundedjson.h"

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
        const std::size_t prefix = what.find("] ");
        error = std::string(prefix == std::string_view::npos ? what : what.substr(prefix + 2));
    } catch (const TooDeep&) {
        error = "nested more than " + std::to_string(bounds.maxDepth) + " levels deep";
    }
    return std::nullopt;
}

} // namespace tesmarin::model
