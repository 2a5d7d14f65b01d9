// The key assignment editor's rules: the page an opening starts on, what the
// page buttons, Clear and a key pressed on the single-key page change, and
// the record Apply stores from each page.

#include "keys/assignmentediting.h"

#include <gtest/gtest.h>

using namespace tesmarin;
using keys::AssignmentEdit;
using keys::EditorPages;
using model::AssignmentKind;

namespace {

constexpr model::KeyId kA = 0x01E, kB = 0x030, kVolumeUp = 0x130;
const int kSlotOfA = int(model::rowOf(kA));
constexpr int kG2BankB = model::kGKeyBankBFirstRecord + 1;

AssignmentEdit opened(model::KeyAssignment stored, int slot = kSlotOfA, EditorPages pages = EditorPages::All)
{
    AssignmentEdit edit;
    edit.begin(slot, stored, pages);
    return edit;
}

TEST(AssignmentEdit, AnOpeningStartsOnThePageOfWhatTheRecordDoes)
{
    const AssignmentEdit key = opened({AssignmentKind::Key, 0, kB, {}});
    EXPECT_EQ(key.pageKind(), AssignmentKind::Key);
    EXPECT_EQ(key.capturedKey(), kB);
    EXPECT_FALSE(key.isModified());

    const AssignmentEdit media = opened({AssignmentKind::Media, 0, 4, {}});
    EXPECT_FALSE(media.onSingleKeyPage());
    EXPECT_EQ(media.capturedKey(), model::NoKey);

    // The macro editor shows the macro page whatever the record does.
    const AssignmentEdit macroOnly =
        opened({AssignmentKind::Key, 0, kB, {}}, kSlotOfA, EditorPages::MacroOnly);
    EXPECT_EQ(macroOnly.pageKind(), AssignmentKind::PlayMacro);
    EXPECT_EQ(macroOnly.capturedKey(), model::NoKey);

    // No profile known: an empty single-key page.
    AssignmentEdit unknown;
    unknown.begin(kSlotOfA, std::nullopt, EditorPages::All);
    EXPECT_EQ(unknown.pageKind(), AssignmentKind::Default);
    EXPECT_EQ(unknown.recordToStore({}).kind, AssignmentKind::Default);
}

TEST(AssignmentEdit, PageButtonsAndClear)
{
    AssignmentEdit edit = opened({});
    // The key's default is shown on the single-key page already.
    EXPECT_FALSE(edit.selectPage(AssignmentKind::Key));
    EXPECT_FALSE(edit.isModified());
    EXPECT_TRUE(edit.selectPage(AssignmentKind::Media));
    EXPECT_TRUE(edit.isModified());
    EXPECT_FALSE(edit.selectPage(AssignmentKind::Media));
    EXPECT_TRUE(edit.selectPage(AssignmentKind::Key));
    EXPECT_EQ(edit.pageKind(), AssignmentKind::Key);
    // Clear: the single-key page shows the key's default.
    EXPECT_TRUE(edit.clearKey());
    EXPECT_EQ(edit.pageKind(), AssignmentKind::Default);
    EXPECT_FALSE(edit.clearKey());

    edit.markApplied();
    EXPECT_FALSE(edit.isModified());
}

TEST(AssignmentEdit, WhatAKeyOnTheSingleKeyPageDoes)
{
    const struct
    {
        model::KeyId key;
        bool press;
        AssignmentEdit::Capture result;
    } cases[] = {
        {kB, true, AssignmentEdit::Capture::Captured},
        {kB, false, AssignmentEdit::Capture::Swallowed},
        // Keys the system acts on, and Print Screen, count on any event.
        {model::PrintScreenKey, false, AssignmentEdit::Capture::Captured},
        {model::LeftWindowsKey, false, AssignmentEdit::Capture::Captured},
        {model::RightWindowsKey, false, AssignmentEdit::Capture::Captured},
        {model::ApplicationKey, false, AssignmentEdit::Capture::Captured},
        // Media keys keep working; a key without an id is not the page's.
        {kVolumeUp, true, AssignmentEdit::Capture::PassedOn},
        {model::NoKey, true, AssignmentEdit::Capture::PassedOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        AssignmentEdit edit = opened({});
        EXPECT_EQ(edit.capture(c.key, c.press), c.result);
        const bool captured = c.result == AssignmentEdit::Capture::Captured;
        EXPECT_EQ(edit.isModified(), captured);
        EXPECT_EQ(edit.capturedKey(), captured ? c.key : model::NoKey);
        EXPECT_EQ(edit.pageKind(), captured ? AssignmentKind::Key : AssignmentKind::Default);
    }
}

TEST(AssignmentEdit, TheRecordApplyStores)
{
    const model::KeyAssignment stored{AssignmentKind::Function, 0, 3, {1, 2, 3, 4, 5, 6, 7, 8}};
    const auto after = [&stored](const std::function<void(AssignmentEdit&)>& act, int slot = kSlotOfA) {
        AssignmentEdit edit = opened(stored, slot);
        act(edit);
        return edit;
    };
    const keys::PageInputs inputs{true, 5, 3, 7, 9};
    const struct
    {
        const char* name;
        AssignmentEdit edit;
        keys::PageInputs inputs;
        model::KeyAssignment expected;
    } cases[] = {
        {"another key",
         after([](AssignmentEdit& e) { e.capture(kB, true); }),
         inputs,
         {AssignmentKind::Key, 0, kB, stored.reserved}},
        // The key itself, or nothing captured: the key does what it always did.
        {"the key itself",
         after([](AssignmentEdit& e) { e.capture(kA, true); }),
         inputs,
         {AssignmentKind::Default, 0, kA, stored.reserved}},
        {"nothing captured",
         after([](AssignmentEdit& e) { e.selectPage(AssignmentKind::Key); }),
         inputs,
         {AssignmentKind::Default, 0, 0, stored.reserved}},
        {"a macro, repeated",
         after([](AssignmentEdit& e) { e.selectPage(AssignmentKind::PlayMacro); }),
         inputs,
         {AssignmentKind::PlayMacro, 3, 5, stored.reserved}},
        {"the macro page without macros",
         after([](AssignmentEdit& e) { e.selectPage(AssignmentKind::PlayMacro); }),
         {},
         {AssignmentKind::Default, 0, 0, stored.reserved}},
        {"a media command",
         after([](AssignmentEdit& e) { e.selectPage(AssignmentKind::Media); }),
         inputs,
         {AssignmentKind::Media, 0, 7, stored.reserved}},
        {"no media row",
         after([](AssignmentEdit& e) { e.selectPage(AssignmentKind::Media); }),
         {false, 0, 1, -1, -1},
         {AssignmentKind::Media, 0, 0, stored.reserved}},
        {"a function",
         after([](AssignmentEdit&) {}),
         inputs,
         {AssignmentKind::Function, 0, 9, stored.reserved}},
        // A G key's record carries its bank's code.
        {"a G key of bank B",
         after([](AssignmentEdit& e) { e.capture(kB, true); }, kG2BankB),
         inputs,
         {AssignmentKind::Key, 0x1302, kB, stored.reserved}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.edit.needsMacroChoice(c.inputs));
        const model::KeyAssignment record = c.edit.recordToStore(c.inputs);
        EXPECT_EQ(record.kind, c.expected.kind);
        EXPECT_EQ(record.gkeyCode, c.expected.gkeyCode);
        EXPECT_EQ(record.value, c.expected.value);
        EXPECT_EQ(record.reserved, c.expected.reserved);
    }
}

TEST(AssignmentEdit, TheMacroPageWaitsForAMacroToBeChosen)
{
    AssignmentEdit edit = opened({AssignmentKind::Key, 0, kB, {}});
    edit.selectPage(AssignmentKind::PlayMacro);
    EXPECT_TRUE(edit.needsMacroChoice({true, 0, 1, 0, 0}));
    EXPECT_FALSE(edit.needsMacroChoice({true, 4, 1, 0, 0}));
    // Without macros the key goes back to its default, as before.
    EXPECT_FALSE(edit.needsMacroChoice({false, 0, 1, 0, 0}));
    // Other pages never wait for one.
    edit.selectPage(AssignmentKind::Media);
    EXPECT_FALSE(edit.needsMacroChoice({true, 0, 1, 0, 0}));
}

} // namespace
