// The text a key button's tooltip gives for each kind of assignment.

#include "model/keycatalog.h"
#include "model/profileimage.h"
#include "ui/editors/keysummaries.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

using namespace tesmarin;
using model::AssignmentKind;

namespace {

// Texts that show where each piece came from.
std::string lookup(std::string_view key)
{
    static const std::map<std::string, std::string, std::less<>> texts = {
        {"KEY_PROMPT_SET", " = "},       {"KEY_PROMPT_SINGLE", "key("},  {"KEY_PROMPT_MACRO", "macro("},
        {"KEY_PROMPT_MEDIA", "media("},  {"KEY_PROMPT_FUNCTION", "fn("}, {"FUNC_KEY_DESC1", "first"},
        {"FUNC_KEY_DESC11", "eleventh"}, {"IDS_KEYBOARD_B", "B"},        {"MEDIA_V_ADD_7", "Vol+"},
        {"MEDIA_PALYER_1", "Player"},
    };
    const auto it = texts.find(key);
    return it == texts.end() ? "?" : it->second;
}

model::KeyAssignment record(AssignmentKind kind, std::uint32_t value)
{
    return {kind, 0, value, {}};
}

TEST(KeySummary, NamesWhatEachKindAssigns)
{
    const std::vector<ui::MacroName> macros = {{3, u"Combo"}, {7, u"Reload"}};
    const struct
    {
        model::KeyAssignment record;
        std::string text;
    } cases[] = {
        {record(AssignmentKind::Default, 0x30), "A"},
        {record(AssignmentKind::Key, 0x30), "A = key(B)"},
        {record(AssignmentKind::PlayMacro, 7), "A = macro(Reload)"},
        // A macro that no longer exists.
        {record(AssignmentKind::PlayMacro, 9), "A = macro()"},
        {record(AssignmentKind::Media, 0), "A = media(Player)"},
        {record(AssignmentKind::Media, 6), "A = media(Vol+)"},
        {record(AssignmentKind::Function, 0), "A = fn(first)"},
        {record(AssignmentKind::Function, 10), "A = fn(eleventh)"},
        // Kinds that carry a text or stop macros name nothing more.
        {record(AssignmentKind::LaunchProgram, 0), "A = "},
        {record(AssignmentKind::TextBlock, 12), "A = "},
        {record(AssignmentKind::StopMacro, 0), "A = "},
        // Damaged values: the label and the "set" text alone.
        {record(AssignmentKind::Media, 18), "A = "},
        {record(AssignmentKind::Function, 11), "A = "},
        // A kind this program does not know acts as the default.
        {record(AssignmentKind(9), 1), "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::summaryText("A", c.record, macros, lookup), c.text)
            << int(c.record.kind) << " " << c.record.value;
    EXPECT_TRUE(ui::showsAssigned(record(AssignmentKind::TextBlock, 0)));
    EXPECT_FALSE(ui::showsAssigned(record(AssignmentKind::Default, 5)));
    EXPECT_FALSE(ui::showsAssigned(record(AssignmentKind(9), 0)));
}

TEST(KeySummary, ALongMacroNameIsCutToTheBoundOnACharacter)
{
    // 249 CJK characters, three bytes each in UTF-8.
    const std::u16string name(249, u'\u5b8f');
    const std::vector<ui::MacroName> macros = {{1, name}};
    const std::string text = ui::summaryText("A", record(AssignmentKind::PlayMacro, 1), macros, lookup, 259);
    EXPECT_EQ(text.substr(0, 10), "A = macro(");
    // 10 ASCII characters, then 249 three-byte characters, of which 249 fit.
    EXPECT_EQ(text.size(), 10 + 249 * 3u);
    EXPECT_EQ(ui::summaryText("A", record(AssignmentKind::Key, 0x30), {}, lookup, 3), "A =");
}

} // namespace
