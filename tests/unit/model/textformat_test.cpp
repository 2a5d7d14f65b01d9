#include "model/textformat.h"

#include <gtest/gtest.h>

using namespace tesmarin::model;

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
    const std::string text = formatNumber("%999999999999d", 1);
    EXPECT_LE(text.size(), 300u);
    EXPECT_EQ(text.back(), '1');
    EXPECT_LE(formatNumber("%.99999999d", 1).size(), 300u);
}

TEST(TextFormat, LeadingCharactersCutsAtCharacterBoundaries)
{
    EXPECT_EQ(leadingCharacters("Escape", 3), "Esc");
    EXPECT_EQ(leadingCharacters("Esc", 10), "Esc");
    EXPECT_EQ(leadingCharacters("Esc", 0), "");
    EXPECT_EQ(leadingCharacters("空白鍵", 2), "空白");
    EXPECT_EQ(leadingCharacters("aé😀b", 3), "aé😀");
}
