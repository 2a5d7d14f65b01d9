/*
 * Checks the text helpers: formatNumber puts a value into a printf-style integer conversion,
 * leadingCharacters and leadingUnits cut UTF-8 and UTF-16 text to a number of characters or units,
 * and the UTF-8/UTF-16 converters handle ill-formed input.
 */
#include "model/textformat.h"

#include <gtest/gtest.h>

using namespace tesmarin::model;

// Only the first d, i, u, x or X conversion takes the value, together with its flags, width,
// precision and length modifier. Later conversions and non-integer ones such as %s, %p and %n stay
// as written, %% becomes %, and an incomplete conversion is left literal.
TEST(TextFormat, FillsTheFirstIntegerConversion)
{
    const struct
    {
        const char* format;
        long long value;
        const char* expected;
    } cases[] = {
        {"Key %d", 100, "Key 100"},
        {"%u keys", 7, "7 keys"},
        {"[%5d]", 42, "[   42]"},
        {"[%-4d]", 42, "[42  ]"},
        {"%04X", 0x15E, "015E"},
        {"%#x", 255, "0xff"},
        {"%ld and %hd", 3, "3 and %hd"},
        {"%.3i", 5, "005"},
        {"no placeholder", 1, "no placeholder"},
        {"50%% of %d", 8, "50% of 8"},
        {"%s %p %n %d", 9, "%s %p %n 9"},
        {"%", 1, "%"},
        {"%5", 1, "%5"},
        {"", 1, ""},
        {"%d", -12, "-12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.format, c.value), c.expected) << c.format;
}

TEST(TextFormat, HugeWidthsAreCapped)
{
    // A width or precision far beyond any buffer still yields at most 300 characters, ending in
    // the digit.
    const std::string text = formatNumber("%999999999999d", 1);
    EXPECT_LE(text.size(), 300u);
    EXPECT_EQ(text.back(), '1');
    EXPECT_LE(formatNumber("%.99999999d", 1).size(), 300u);
}

TEST(TextFormat, LeadingCharactersCutsAtCharacterBoundaries)
{
    // leadingCharacters counts code points, not bytes: in "aé😀b" the first three take 1, 2 and 4
    // bytes.
    EXPECT_EQ(leadingCharacters("Escape", 3), "Esc");
    EXPECT_EQ(leadingCharacters("Esc", 10), "Esc");
    EXPECT_EQ(leadingCharacters("Esc", 0), "");
    EXPECT_EQ(leadingCharacters("空白鍵", 2), "空白");
    EXPECT_EQ(leadingCharacters("aé😀b", 3), "aé😀");
}

TEST(TextFormat, LeadingUnitsKeepSurrogatePairsWhole)
{
    // leadingUnits never ends inside a surrogate pair. A unit that is not part of a pair counts as
    // one, even if it is a lone surrogate.
    const std::u16string pair = u"\U0001F600";
    const struct
    {
        std::u16string text;
        std::size_t units;
        std::u16string expected;
    } cases[] = {
        {u"abc", 2, u"ab"},
        {u"abc", 3, u"abc"},
        {u"abc", 10, u"abc"},
        {u"abc", 0, u""},
        {u"a" + pair + u"b", 2, u"a"},        // the cut would fall inside the pair
        {u"a" + pair + u"b", 3, u"a" + pair}, // right after it
        {pair, 1, u""},
        {u"a\xD800"
         u"b",
         2, u"a\xD800"}, // a lone high surrogate is a unit like any other
        {u"a\xDC00\xD800", 2, u"a\xDC00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leadingUnits(c.text, c.units), c.expected) << c.units;
}

TEST(TextFormat, Utf16AndUtf8BothWays)
{
    // The text mixes one-, two-, three- and four-byte UTF-8 characters and must come back
    // unchanged.
    const std::u16string text = u"a\"\u00E4\u20AC\U0001F600z";
    EXPECT_TRUE(isWellFormedUtf16(text));
    EXPECT_EQ(toUtf8(text), "a\"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(toUtf16(toUtf8(text)), text);

    // A lone surrogate is not well-formed and shows as U+FFFD.
    for (const std::u16string& lone :
         {std::u16string(u"x\xD800"), std::u16string(u"\xDC00y"), std::u16string(u"\xD800\xD800")}) {
        EXPECT_FALSE(isWellFormedUtf16(lone));
        EXPECT_NE(toUtf8(lone).find("\xEF\xBF\xBD"), std::string::npos);
    }

    // Ill-formed UTF-8 (a stray continuation byte, a cut sequence, an overlong
    // form, an encoded surrogate, a code point past U+10FFFF) gives U+FFFD per byte.
    for (const char* bad : {"\x80", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        // Each ill-formed byte becomes its own U+FFFD, so the number of replacements equals the
        // number of bytes.
        const std::u16string text = toUtf16(std::string("a") + bad);
        EXPECT_EQ(text, u"a" + std::u16string(std::string_view(bad).size(), u'\xFFFD')) << bad;
    }
}
