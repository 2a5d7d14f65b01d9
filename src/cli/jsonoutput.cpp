#include "jsonoutput.h"

namespace tesmarin::cli {

namespace {

// Outside texts (file names) need not be UTF-8: bytes that are not become U+FFFD.
std::string dumped(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string indentedJson(const Json& value)
{
    return dumped(value, 2) + "\n";
}

std::string oneLineJson(const Json& value)
{
    // The indented form has a line break after every ',' and around every
    // member; strings hold none (the library escapes them). Joining its lines
    // gives the one-line form.
    const std::string indented = dumped(value, 2);
    std::string out;
    out.reserve(indented.size());
    for (std::size_t i = 0; i < indented.size(); ++i) {
        if (indented[i] != '\n') {
            out += indented[i];
            continue;
        }
        while (i + 1 < indented.size() && indented[i + 1] == ' ')
            ++i;
        if (!out.empty() && out.back() == ',')
            out += ' ';
    }
    return out + "\n";
}

std::string jsonQuoted(std::string_view utf8)
{
    return dumped(Json(std::string(utf8)), -1);
}

} // namespace tesmarin::cli
