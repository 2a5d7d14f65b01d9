/*
 * Tests the emulator's JSON reader and writer. parseJson returns ok, an error text and the value;
 * writeJson's output must parse back to a value that writes the same text. The cases cover every
 * kind of value, escapes including surrogate pairs, repeated members, malformed input with its
 * message, and the bounds on nesting and input size.
 */
#include "emulator/json.h"

#include <gtest/gtest.h>

using namespace tesmarin::emulator;

TEST(Json, ReadsEveryKindOfValue)
{
    const JsonParseResult r =
        parseJson(R"({"a": [1, -2.5e1, true, false, null], "s": "x\"\\\/\n\u00e9\ud83d\ude00", "o": {}})");
    ASSERT_TRUE(r.ok) << r.error;
    const JsonValue* a = r.value.find("a");
    ASSERT_TRUE(a && a->isArray());
    ASSERT_EQ(a->toArray().size(), 5u);
    EXPECT_EQ(a->toArray()[0].toNumber(), 1);
    EXPECT_EQ(a->toArray()[1].toNumber(), -25);
    EXPECT_TRUE(a->toArray()[2].toBool());
    EXPECT_TRUE(a->toArray()[4].isNull());
    EXPECT_EQ(r.value.find("s")->toString(), "x\"\\/\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE(r.value.find("o")->isObject());
    EXPECT_EQ(r.value.find("missing"), nullptr);
}

TEST(Json, LastOfRepeatedMembersWins)
{
    // find returns the later value, 2.
    const JsonParseResult r = parseJson(R"({"k": 1, "k": 2})");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value.find("k")->toNumber(), 2);
}

TEST(Json, HostileInputIsRefusedWithItsLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "unexpected end"},
        {"{", "expected a member name"},
        {"{\"a\" 1}", "expected ':'"},
        {"{\"a\": 1,}", "expected a member name"},
        {"[1 2]", "expected ']'"},
        {"\"abc", "unfinished string"},
        {"\"a\x01\"", "control character"},
        {"\"\\x\"", "bad escape"},
        {"\"\\u12\"", "\\u escape"},
        {"\"\\u12G4\"", "bad \\u escape"},
        {"\"\\ud800\"", "lone surrogate"},
        {"\"\\udc00\"", "lone surrogate"},
        {"tru", "unknown word"},
        {"1.2.3", "bad number"},
        {"-", "unexpected character"},
        {"1e999", "bad number"},
        {"{} {}", "unexpected text after"},
        {"\n\n @", "line 3"},
        {"[\"\0\"]", "unfinished string"},
    };
    for (const auto& c : cases) {
        // c.text is a C string, so the case with an embedded \0 reaches the parser as an opening
        // bracket and quote only, which is an unfinished string.
        const JsonParseResult r = parseJson(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " -> " << r.error;
    }
}

TEST(Json, NestingAndSizeAreBounded)
{
    // 100000 levels is beyond the default nesting bound.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const JsonParseResult r = parseJson(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nested more than"), std::string::npos);

    JsonLimits limits;
    // Against a 10-character bound, "[1,2,3,4,5,6]" (13 characters) is refused and "[1,2,3]" (7
    // characters) is read.
    limits.maxInput = 10;
    EXPECT_FALSE(parseJson("[1,2,3,4,5,6]", limits).ok);
    EXPECT_TRUE(parseJson("[1,2,3]", limits).ok);
}

TEST(Json, WrittenTextReadsBackTheSame)
{
    const JsonValue value(JsonValue::Object{
        {"text", "a\"b\\c\n\x01"},
        {"list", JsonValue::Array{1, 2.5, true, JsonValue(), JsonValue::Array{}}},
        {"empty", JsonValue::Object{}},
    });
    const std::string text = writeJson(value);
    const JsonParseResult r = parseJson(text);
    ASSERT_TRUE(r.ok) << r.error;
    // Writing the re-read value must give the same text, so the quote, backslash, newline and \x01
    // are escaped in a form the reader takes back.
    EXPECT_EQ(writeJson(r.value), text);
    EXPECT_EQ(r.value.find("text")->toString(), "a\"b\\c\n\x01");
}
