// The text a key button's tooltip gives for each kind of assignment, which
// buttons show marked, and which record each button edits.

#include "keys/keysummaries.h"
#include "model/keycatalog.h"
#include "model/profileimage.h"

#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

using namespace tesmarin;
using model::AssignmentKind;

namespace {

// Texts that show where each piece came from.
std::string lookup(std::string_view key)
{
    // A key missing from this table comes back as "?", so a summary that looks up the wrong key
    // shows "?" in the failing text.
    static const std::map<std::string, std::string, std::less<>> texts = {
        {"KEY_PROMPT_SET", " = "},       {"KEY_PROMPT_SINGLE", "key("},  {"KEY_PROMPT_MACRO", "macro("},
        {"KEY_PROMPT_MEDIA", "media("},  {"KEY_PROMPT_FUNCTION", "fn("}, {"FUNC_KEY_DESC1", "first"},
        {"FUNC_KEY_DESC11", "eleventh"}, {"IDS_KEYBOARD_B", "B"},        {"MEDIA_V_ADD_7", "Vol+"},
        {"MEDIA_PALYER_1", "Player"},
    };
    const auto it = texts.find(key);
    return it == texts.end() ? "?" : it->second;
}

// Only kind and value matter to these tests; the second field is 0 and the fourth
// brace-initialised.
model::KeyAssignment record(AssignmentKind kind, std::uint32_t value)
{
    return {kind, 0, value, {}};
}

TEST(KeySummary, NamesWhatEachKindAssigns)
{
    // Only ids 3 and 7 exist, so the PlayMacro case with value 9 finds no name.
    const std::vector<keys::MacroName> macros = {{3, u"Combo"}, {7, u"Reload"}};
    // The expected texts tie Key value 0x30 to IDS_KEYBOARD_B, Function values 0 and 10 to
    // FUNC_KEY_DESC1 and FUNC_KEY_DESC11, and Media values 0 and 6 to MEDIA_PALYER_1 and
    // MEDIA_V_ADD_7, since any other key would give "?".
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
    // The streamed kind and value name the failing case, which the loop alone would not.
    for (const auto& c : cases)
        EXPECT_EQ(keys::summaryText("A", c.record, macros, lookup), c.text)
            << int(c.record.kind) << " " << c.record.value;
    // Marking follows the kind, not the value: TextBlock with value 0 shows marked, Default with
    // value 5 does not, and the unknown kind 9 is treated like Default here too.
    EXPECT_TRUE(keys::showsAssigned(record(AssignmentKind::TextBlock, 0)));
    EXPECT_FALSE(keys::showsAssigned(record(AssignmentKind::Default, 5)));
    EXPECT_FALSE(keys::showsAssigned(record(AssignmentKind(9), 0)));
}

TEST(KeySummary, ALongMacroNameIsCutToTheBoundOnACharacter)
{
    // 249 CJK characters, three bytes each in UTF-8.
    const std::u16string name(249, u'\u5b8f');
    const std::vector<keys::MacroName> macros = {{1, name}};
    // The last argument bounds the summary in characters, not bytes: "A = macro(" is 10 characters
    // and the name 249, filling 259 exactly, so the closing parenthesis, the 260th, is dropped and
    // the text is 757 bytes.
    const std::string text =
        keys::summaryText("A", record(AssignmentKind::PlayMacro, 1), macros, lookup, 259);
    EXPECT_EQ(text.substr(0, 10), "A = macro(");
    // 10 ASCII characters, then 249 three-byte characters, of which 249 fit.
    EXPECT_EQ(text.size(), 10 + 249 * 3u);
    // A bound of 3 can cut inside the " = " text, leaving "A =".
    EXPECT_EQ(keys::summaryText("A", record(AssignmentKind::Key, 0x30), {}, lookup, 3), "A =");
}

TEST(KeySummary, ButtonsShowTheRecordsOfTheirScopeAndBank)
{
    keys::KeyRecords records;
    // A default-constructed KeyRecords has no profile, and then no button is summarised at all.
    EXPECT_TRUE(keys::buttonSummaries(records, 0, lookup).empty()) << "no profile known";

    records.profile = 1;
    records.scope = keys::MarkScope::GKeys;
    // gKeys is indexed by bank first, so this sets G1 of bank 1 only; in bank 0 G1 stays unmarked
    // and shows its label alone.
    records.gKeys[1][0] = record(AssignmentKind::Function, 0);
    const std::vector<keys::ButtonSummary> bankA = keys::buttonSummaries(records, 0, lookup);
    ASSERT_EQ(bankA.size(), model::GKeyCount);
    EXPECT_EQ(bankA[0].controlId, model::gKeyControls()[0]);
    EXPECT_FALSE(bankA[0].marked);
    EXPECT_EQ(bankA[0].text, "G1");
    const std::vector<keys::ButtonSummary> bankB = keys::buttonSummaries(records, 1, lookup);
    EXPECT_TRUE(bankB[0].marked);
    EXPECT_EQ(bankB[0].text, "G1 = fn(first)");

    // In AllKeys scope the G keys come first, then every key button in keyButtons() order, so
    // button b sits at GKeyCount + b.
    records.scope = keys::MarkScope::AllKeys;
    // Position of the button with key id 0x30; records.keys is indexed by that position, and the
    // label "B" shows the button is named through the catalogue too.
    const std::size_t b =
        std::size_t(std::find_if(model::keyButtons().begin(), model::keyButtons().end(),
                                 [](const model::KeyButton& k) { return k.keyId == 0x30; }) -
                    model::keyButtons().begin());
    records.keys[b] = record(AssignmentKind::Key, 0x30);
    const std::vector<keys::ButtonSummary> all = keys::buttonSummaries(records, 1, lookup);
    ASSERT_EQ(all.size(), model::GKeyCount + model::KeyButtonCount);
    EXPECT_EQ(all[model::GKeyCount + b].controlId, model::keyButtons()[b].controlId);
    EXPECT_TRUE(all[model::GKeyCount + b].marked);
    EXPECT_EQ(all[model::GKeyCount + b].text, "B = key(B)");
}

TEST(KeyRecords, EachButtonEditsItsRecordInTheBankShown)
{
    const int g2 = model::gKeyControls()[1];
    // A G key's record depends on the bank shown: G2 is one past the bank's first record.
    EXPECT_EQ(keys::recordOfControl(g2, 0), model::kGKeyBankAFirstRecord + 1);
    EXPECT_EQ(keys::recordOfControl(g2, 1), model::kGKeyBankBFirstRecord + 1);
    const model::KeyButton& first = model::keyButtons()[0];
    // A key button's record is the row of its key id, whatever the bank.
    EXPECT_EQ(keys::recordOfControl(first.controlId, 1), int(model::rowOf(first.keyId)));
    // Fn takes part in the lighting only; other controls edit nothing.
    EXPECT_EQ(keys::recordOfControl(model::FnControl, 0), std::nullopt);
    EXPECT_EQ(keys::recordOfControl(1, 0), std::nullopt);

    // Same order as buttonSummaries in AllKeys scope: the bank's G keys, then key rows.
    const std::vector<int> shown = keys::recordsShown(1);
    ASSERT_EQ(shown.size(), model::GKeyCount + model::KeyButtonCount);
    EXPECT_EQ(shown.front(), model::kGKeyBankBFirstRecord);
    EXPECT_EQ(shown[model::GKeyCount], int(model::rowOf(first.keyId)));
    // Areas lie end to end, kRecordsPerArea records each, so area 2, record 5 is 2 *
    // kRecordsPerArea + 5.
    EXPECT_EQ(keys::recordIndex(2, 5), 2 * model::kRecordsPerArea + 5);
}

} // namespace
