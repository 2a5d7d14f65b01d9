// The commit of the macro editor's copies to an image, which keeps every key
// playing the macro it played.

#include "model/macrolist.h"

#include <gtest/gtest.h>

using namespace tesmarin::model;

namespace {

MacroRecord appliedMacro(std::u16string_view name, std::uint16_t id)
{
    MacroRecord macro;
    macro.setName(name);
    macro.repeatCount = 1;
    macro.macroId = id;
    return macro;
}

TEST(MacroCommit, KeysOfADeletedMacroDoNotPlayTheMacroThatTookItsId)
{
    ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    std::vector<MacroRecord> before{appliedMacro(u"one", 1), appliedMacro(u"two", 2)};
    image.setMacros(before);
    const auto play = [&image](int area, int index, std::uint32_t id) {
        *image.recordAt(area, index) = {AssignmentKind::PlayMacro, 1, id, {}};
    };
    play(0, 0x1E, 1);
    play(2, 300, 1); // another profile's G key
    play(1, 0x30, 2);
    play(3, 5, 0); // no macro chosen yet
    EXPECT_TRUE(isMacroPlayed(image, 1));
    EXPECT_FALSE(isMacroPlayed(image, 9));

    // In the editor: "one" deleted, a new macro takes id 1.
    MacroRecord made = appliedMacro(u"new", 1);
    made.isNew = 1;
    std::vector<MacroRecord> edited{before[1], made};
    EXPECT_EQ(commitMacros(image, edited), 3);
    EXPECT_EQ(image.recordAt(0, 0x1E)->kind, AssignmentKind::Default);
    EXPECT_EQ(image.recordAt(2, 300)->kind, AssignmentKind::Default);
    EXPECT_EQ(image.recordAt(1, 0x30)->kind, AssignmentKind::PlayMacro);
    EXPECT_EQ(image.recordAt(3, 5)->value, 2u); // the first macro's id
    ASSERT_EQ(image.macroCount(), 2);
    EXPECT_EQ(image.macros()[1].name(), u"new");
    EXPECT_EQ(image.macros()[1].isNew, 0);
    EXPECT_EQ(image.mainBlock()->header.macroCount, 2);

    // An empty list: every key that played a macro goes back to its default.
    EXPECT_EQ(commitMacros(image, {}), 2);
    EXPECT_EQ(image.macroCount(), 0);
    EXPECT_FALSE(isMacroPlayed(image, 2));
}

TEST(MacroNames, ANameTakenAlreadyGetsTheSmallestFreeNumber)
{
    const std::u16string longName(MacroRecord::kMaxNameLength, u'x');
    const std::vector<MacroRecord> macros{appliedMacro(u"Combo", 1), appliedMacro(u"Combo (2)", 2),
                                          appliedMacro(longName, 3)};
    const struct
    {
        std::u16string name, expected;
    } cases[] = {
        {u"Reload", u"Reload"},
        {u"Combo", u"Combo (3)"},
        {u"combo", u"combo"}, // names differ by case
        {u"Combo (2)", u"Combo (2) (2)"},
        // Cut so that the number fits the record.
        {longName, longName.substr(0, MacroRecord::kMaxNameLength - 4) + u" (2)"},
        {longName + u"yz", longName.substr(0, MacroRecord::kMaxNameLength - 4) + u" (2)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(distinctMacroName(macros, c.name), c.expected);
}

} // namespace
