/*
 * Checks the table of on-screen key buttons against the editor's key list and the LED numbering.
 * Each button ties a control id to a KeyId and an LED index, and the tests require the buttons to
 * cover the key list once each, apart from Break and K45. The first 64 buttons must be in list
 * order, and LED indices must be distinct except for one shared light. The lookups by control id
 * must agree with the table, and G-key controls must resolve only through gKeyOfControl.
 */
#include "model/keybuttons.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tesmarin::model;

TEST(KeyButtons, EachButtonIsOneKeyOfTheEditorsList)
{
    std::set<ControlId> controls;
    std::set<KeyId> keys;
    std::set<ListCode> listCodes;
    for (const KeyButton& button : keyButtons()) {
        SCOPED_TRACE(button.controlId);
        // insert().second is false when the value is already present, so a control or key used by
        // two buttons fails here.
        EXPECT_TRUE(controls.insert(button.controlId).second);
        EXPECT_TRUE(keys.insert(button.keyId).second);
        const ListCode code = listCodeOf(button.keyId);
        // This is an ASSERT so that keyIdOfListCode is never asked about a code outside the list.
        ASSERT_LT(code, KeyListLength);
        EXPECT_EQ(keyIdOfListCode(code), button.keyId);
        listCodes.insert(code);
    }
    // The list holds 106 keys; Break and K45 have no button of their own.
    for (ListCode code = 0; code < KeyListLength; ++code)
        EXPECT_EQ(listCodes.contains(code), code != 66 && code != 96) << code;
}

// Button i must have list code i, so button 0 is A, because letters take their alphabet position
// as list code.
TEST(KeyButtons, TheFirstButtonsFollowTheKeyList)
{
    // A-Z, the digits, the main-block keys and F1-F12 are stored in list order.
    for (std::size_t i = 0; i < 64; ++i)
        EXPECT_EQ(listCodeOf(keyButtons()[i].keyId), i);
}

TEST(KeyButtons, LedIndicesAreDistinctExceptRightCtrlAndRightWin)
{
    // Maps each LED index to every control that uses it, so that a shared light shows up as a set
    // with more than one control.
    std::map<LedIndex, std::set<ControlId>> owners;
    for (const KeyButton& button : keyButtons()) {
        EXPECT_LT(button.ledIndex, LedIndexCount) << button.controlId;
        owners[button.ledIndex].insert(button.controlId);
    }
    for (const auto& [led, controls] : owners) {
        // Only LED 61 may be shared, by controls 1087 and 1089; control 1089 is Right Ctrl (key
        // 0x11D, per ControlLookups).
        if (led == 61) {
            EXPECT_EQ(controls, (std::set<ControlId>{1087, 1089}));
        } else {
            EXPECT_EQ(controls.size(), 1u) << int(led);
        }
    }
    // 45 is the Fn key's light, which has no button here.
    EXPECT_FALSE(owners.contains(45));
}

TEST(KeyButtons, LedIndexOfControl)
{
    // An index of 0 does not mean "no button": Esc (1022) really has LED 0, while 1128 and the
    // G-key controls get 0 because they have none.
    for (const KeyButton& button : keyButtons())
        EXPECT_EQ(ledIndexOfControl(button.controlId), button.ledIndex) << button.controlId;
    EXPECT_EQ(ledIndexOfControl(1089), 61);
    EXPECT_EQ(ledIndexOfControl(1087), 61);
    EXPECT_EQ(ledIndexOfControl(1022), 0); // Esc
    EXPECT_EQ(ledIndexOfControl(1111), 141);
    EXPECT_EQ(ledIndexOfControl(1128), 0);
    for (ControlId g : gKeyControls())
        EXPECT_EQ(ledIndexOfControl(g), 0) << g;
}

TEST(KeyButtons, ControlLookups)
{
    ASSERT_TRUE(keyButtonOfControl(1089).has_value());
    EXPECT_EQ(keyButtonOfControl(1089)->keyId, 0x11D);
    EXPECT_EQ(keyButtonOfControl(1070)->keyId, 0x01C);
    EXPECT_FALSE(keyButtonOfControl(1000).has_value());
    EXPECT_FALSE(keyButtonOfControl(1128).has_value());

    // G keys are looked up only by gKeyOfControl and never return a KeyButton. Their control ids
    // are not consecutive: 1004 is G key 4 but 1005 is none, and 1140 is G key 5.
    for (std::size_t g = 0; g < GKeyCount; ++g) {
        EXPECT_EQ(gKeyOfControl(gKeyControls()[g]), g);
        EXPECT_FALSE(keyButtonOfControl(gKeyControls()[g]).has_value());
    }
    EXPECT_EQ(gKeyOfControl(1004), 4u);
    EXPECT_EQ(gKeyOfControl(1140), 5u);
    EXPECT_EQ(gKeyOfControl(1005), std::nullopt);
    EXPECT_EQ(gKeyOfControl(1058), std::nullopt);
}
