/*
 * Tests the text helpers the switch rules use. titleMatches looks for the pattern anywhere in the
 * title, with '*' and '?' wildcards, counting characters rather than bytes, and ignores case
 * beyond ASCII. sameText compares whole strings with case ignored. wellFormedUtf8 replaces each
 * bad byte, and leadingBytes shortens text to a byte limit without splitting a character.
 */
#include "autoswitch/textmatch.h"

#include <gtest/gtest.h>

#include <string>

namespace tesmarin::autoswitch {
namespace {

struct TitleCase
{
    const char* pattern;
    const char* title;
    bool matches;
};

TEST(TitleMatches, ContainsThePatternWithWildcardsAndWithoutRegardToCase)
{
    // The pattern may sit anywhere in the title. '*' spans any run including none, '?' exactly one
    // character, and the pieces must keep their order, so "Inbox*Mail" fails where "Mail*Inbox"
    // matches.
    const TitleCase cases[] = {
        {"", "anything", true},
        {"", "", true},
        {"YouTube", "Cats - YouTube - Browser", true},
        {"youtube", "Cats - YOUTUBE - Browser", true},
        {"Tube", "Cats - YouTub", false},
        {"a*c", "xx abbbc yy", true},
        {"a*c", "xx abbb yy", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*", "", true},
        {"?", "", false},
        {"**a**", "bab", true},
        {"Mail*Inbox", "Mail - Work - Inbox (3)", true},
        {"Inbox*Mail", "Mail - Work - Inbox (3)", false},
        // '?' stands for one character, not one byte.
        {"caf?", "Café", true},
        {"CAFÉ", "café au lait", true},
        {"ПРИВЕТ", "привет мир", true},
        {"ΑΒΓ", "αβγ", true},
        {"ĄŁ", "ął", true},
        {"ＡＢＣ", "ａｂｃ", true},
        {"编辑器", "代码编辑器 - 项目", true},
        {"编辑?", "代码编辑器", true},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(titleMatches(c.pattern, c.title), c.matches) << c.pattern << " in " << c.title;
}

TEST(TitleMatches, ManyStarsAgainstALongTitleEndInBoundedTime)
{
    // A pattern that would make a backtracking matcher try every split.
    const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    const std::string title(1024, 'a');
    EXPECT_FALSE(titleMatches(pattern, title));
    EXPECT_TRUE(titleMatches(pattern, title + "b"));
}

TEST(SameText, IgnoresCaseOnly)
{
    EXPECT_TRUE(sameText("Firefox", "firefox"));
    EXPECT_TRUE(sameText("ÉDITEUR", "éditeur"));
    // Equality covers the whole string, so a shared prefix is not enough.
    EXPECT_FALSE(sameText("firefox", "firefox-esr"));
    EXPECT_FALSE(sameText("a", ""));
    // Multiplication sign and division sign are no letter pair.
    EXPECT_FALSE(sameText("×", "÷"));
}

TEST(WellFormedUtf8, ReplacesWhatIsNotUtf8)
{
    EXPECT_EQ(wellFormedUtf8("plain"), "plain");
    EXPECT_EQ(wellFormedUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    // A lone invalid byte becomes one replacement sequence and the text around it is kept.
    EXPECT_EQ(wellFormedUtf8("a\xFF"
                             "b"),
              "a\xEF\xBF\xBD"
              "b");
    // Two bytes that begin a three-byte character but are cut off become two replacements, one for
    // each byte.
    EXPECT_EQ(wellFormedUtf8("cut \xE4\xB8"), "cut \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(LeadingBytes, CutsBeforeACharacterThatWouldNotFit)
{
    // With a limit of 3 or 4, the three-byte character starting at byte 2 would not fit, so only
    // "ab" is returned; 5 fits exactly.
    const std::string text = "ab\xE4\xB8\xAD"; // "ab" and one three-byte character
    EXPECT_EQ(leadingBytes(text, 10), text);
    EXPECT_EQ(leadingBytes(text, 5), text);
    EXPECT_EQ(leadingBytes(text, 4), "ab");
    EXPECT_EQ(leadingBytes(text, 3), "ab");
    EXPECT_EQ(leadingBytes(text, 2), "ab");
    EXPECT_EQ(leadingBytes(text, 0), "");
}

} // namespace
} // namespace tesmarin::autoswitch
