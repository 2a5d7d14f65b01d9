#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesmarin::cli {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// A quoted JSON string: quotes, backslashes and control characters escaped,
// everything else as UTF-8. Also used to show outside texts safely on a terminal.
std::string jsonQuoted(std::string_view utf8);

// Writes indented JSON into a string, placing commas and line breaks itself.
// The caller pairs every begin with its end and gives each object member a
// key before its value.
class JsonWriter
{
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);
    JsonWriter& number(std::int64_t value);
    JsonWriter& string(std::string_view utf8);
    JsonWriter& string(std::u16string_view text);
    JsonWriter& null();

    // The document, ending in a line break once the outermost value is closed.
    const std::string& text() const { return m_text; }

private:
    void beforeValue();
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);

    std::string m_text;
    std::vector<int> m_counts; // values so far in each open object or array
    bool m_afterKey = false;
};

} // namespace tesmarin::cli
