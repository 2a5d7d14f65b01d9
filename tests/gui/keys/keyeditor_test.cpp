// The key assignment editor as the user meets it: a click on a key of the
// main window opens it, a key pressed in it (through the window system's key
// events), a media command or a function is chosen, Apply stores it in the
// edit image and the key's button tells what it now does; the main window's
// Apply sends it to the (emulated) keyboard.

#include "gui/editorfixture.h"
#include "gui/languagefile.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using model::AssignmentKind;
using ui::Tesmarin_DlgComposite;

namespace {

// A test of the key editor.
class KeyEditor : public EditorFixture
{
};

// Walks one assignment through every stage: the editor opens on A's record row with Apply off
// until a key is captured, Apply writes the edit image and marks the main window's sync view as
// changed, OK closes the editor, and only the main window's Apply command, once its queued jobs
// end, makes the emulated keyboard send B for A and clears the changed mark.
TEST_F(KeyEditor, ClickAPressBApplyAndTheKeyboardSendsBForA)
{
    open(controlOf(kA));
    // The editor's slot is the key's record row, not the control id the editor was opened from.
    EXPECT_EQ(m_editor->slot(), int(model::rowOf(kA)));
    EXPECT_FALSE(m_editor->button(Tesmarin_DlgComposite::kApply)->isEnabled());
    press(Qt::Key_B);
    EXPECT_EQ(m_editor->capturedKey(), kB);
    // The key input shows the language file's name of the captured key, not its raw id.
    EXPECT_EQ(m_editor->keyInput()->text(), languageFileText("IDS_KEYBOARD_B"));
    EXPECT_TRUE(m_editor->button(Tesmarin_DlgComposite::kApply)->isEnabled());

    click(Tesmarin_DlgComposite::kApply);
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::Key);
    EXPECT_EQ(record(0, kA).value, kB);
    EXPECT_FALSE(m_editor->button(Tesmarin_DlgComposite::kApply)->isEnabled());
    // The editor's Apply changes only the edit image; the sync view records that the keyboard is
    // now behind it.
    EXPECT_TRUE(m_window->syncView().isChanged());
    click(Tesmarin_DlgComposite::kOk);
    EXPECT_FALSE(m_editor->isVisible());
    EXPECT_FALSE(m_editor->isOpen());

    widgets::CImageButton* a = m_window->button(controlOf(kA));
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(a->toolTip(), QStringLiteral("A → Key (B)"));
    // The tooltip is assembled from language texts: the key's name, the set prompt, the single-key
    // prompt, the target's name and a closing parenthesis; in English this must equal the literal
    // checked just before.
    EXPECT_EQ(a->toolTip(), languageFileText("IDS_KEYBOARD_A") + languageFileText("KEY_PROMPT_SET") +
                                languageFileText("KEY_PROMPT_SINGLE") + languageFileText("IDS_KEYBOARD_B") +
                                QStringLiteral(")"));

    // Before the main window's Apply the keyboard still sends A for A, so the editor's Apply never
    // reached the device.
    EXPECT_EQ(keyboardSends(0, kA), kA);
    m_window->command(ui::control::kApply);
    // The send runs as a queued job; only after waiting for it does the next read see B.
    m_window->jobs().waitForJobs();
    EXPECT_EQ(keyboardSends(0, kA), kB);
    EXPECT_FALSE(m_window->syncView().isChanged());
}

// Each case resets A's record, opens a fresh editor on A, types its input, stores it with OK and
// checks the kind and value that end up in the record.
TEST_F(KeyEditor, WhatTheSingleKeyPageCapturesAndStores)
{
    const struct
    {
        const char* name;
        // The input to give the open editor; it takes the fixture so that it can use the press
        // helper.
        std::function<void(KeyEditor&)> type;
        AssignmentKind kind;
        // For a Default result this is either the key itself (pressing A on A) or 0 when nothing
        // was captured.
        model::KeyId value;
    } cases[] = {
        {"another key", [](KeyEditor& t) { t.press(Qt::Key_B); }, AssignmentKind::Key, kB},
        {"the key itself", [](KeyEditor& t) { t.press(Qt::Key_A); }, AssignmentKind::Default, kA},
        {"the last of two keys", [](KeyEditor& t) { t.press(Qt::Key_B), t.press(Qt::Key_F5); },
         AssignmentKind::Key, 0x03F},
        {"a keypad key", [](KeyEditor& t) { t.press(Qt::Key_7, Qt::KeypadModifier); }, AssignmentKind::Key,
         0x047},
        {"Print Screen, on its release alone",
         [](KeyEditor& t) { QTest::keyRelease(t.m_editor->windowHandle(), Qt::Key_Print); },
         AssignmentKind::Key, 0x137},
        {"the Windows key", [](KeyEditor& t) { t.press(Qt::Key_Meta); }, AssignmentKind::Key, 0x15B},
        {"the Application key", [](KeyEditor& t) { t.press(Qt::Key_Menu); }, AssignmentKind::Key, 0x15D},
        // Enter and Escape are keys to capture here, and close nothing.
        {"Enter", [](KeyEditor& t) { t.press(Qt::Key_Return); }, AssignmentKind::Key, 0x01C},
        {"Escape", [](KeyEditor& t) { t.press(Qt::Key_Escape); }, AssignmentKind::Key, 0x001},
        // A media key keeps working and is not captured: nothing changes.
        {"a media key", [](KeyEditor& t) { t.press(Qt::Key_VolumeUp); }, AssignmentKind::Default, 0},
        {"nothing", [](KeyEditor&) {}, AssignmentKind::Default, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this reset a case that captures nothing would see the assignment stored by the
        // case before it.
        setRecord(0, kA, {});
        open(controlOf(kA));
        c.type(*this);
        // Whatever was typed, Enter and Escape included, the editor stays up; only OK closes it
        // here.
        EXPECT_TRUE(m_editor->isVisible());
        click(Tesmarin_DlgComposite::kOk);
        // An assertion, because if the editor stayed open the record below would not reflect this
        // case's OK.
        ASSERT_FALSE(m_editor->isOpen());
        EXPECT_EQ(record(0, kA).kind, c.kind);
        EXPECT_EQ(record(0, kA).value, c.value);
    }
}

TEST_F(KeyEditor, ClearReturnsTheKeyToItsDefault)
{
    setRecord(0, kA, {AssignmentKind::Key, 0, kB, {}});
    // An existing Key assignment to B makes the editor open on the key page with B's name in the
    // input.
    open(controlOf(kA));
    EXPECT_EQ(m_editor->pageKind(), AssignmentKind::Key);
    EXPECT_EQ(m_editor->keyInput()->text(), languageFileText("IDS_KEYBOARD_B"));
    // Clear switches the page to Default and empties the input at once; the record changes only
    // when OK follows.
    click(Tesmarin_DlgComposite::kClear);
    EXPECT_EQ(m_editor->pageKind(), AssignmentKind::Default);
    EXPECT_TRUE(m_editor->keyInput()->text().isEmpty());
    click(Tesmarin_DlgComposite::kOk);
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::Default);
    EXPECT_FALSE(m_window->button(controlOf(kA))->isSelected());
    // A default key's button is not selected and its tooltip is its own name alone, with no arrow
    // part.
    EXPECT_EQ(m_window->button(controlOf(kA))->toolTip(), QStringLiteral("A"));
}

// Media and function choices are stored as list indexes: index 6 of the 18 media entries stores 6,
// and the tooltip uses MEDIA_V_ADD_7, the text numbered one past the index.
TEST_F(KeyEditor, MediaAndFunctionPagesStoreTheirChoice)
{
    open(controlOf(kA));
    click(Tesmarin_DlgComposite::kMediaPage);
    EXPECT_TRUE(m_editor->mediaList()->isVisible());
    EXPECT_FALSE(m_editor->keyInput()->isVisible());
    // Asserting the count keeps setCurrentIndex from choosing a line that is not there.
    ASSERT_EQ(m_editor->mediaList()->count(), 18);
    m_editor->mediaList()->setCurrentIndex(6);
    click(Tesmarin_DlgComposite::kApply);
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::Media);
    EXPECT_EQ(record(0, kA).value, 6u);
    EXPECT_EQ(m_window->button(controlOf(kA))->toolTip(),
              QStringLiteral("A → ") + languageFileText("KEY_PROMPT_MEDIA") +
                  languageFileText("MEDIA_V_ADD_7") + QStringLiteral(")"));

    // The editor stays open after Apply, so another page can be chosen in the same session; OK
    // then stores index 10, the last of 11.
    click(Tesmarin_DlgComposite::kFunctionPage);
    ASSERT_EQ(m_editor->functionList()->count(), 11);
    m_editor->functionList()->setCurrentIndex(10);
    click(Tesmarin_DlgComposite::kOk);
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::Function);
    EXPECT_EQ(record(0, kA).value, 10u);
}

// A list selection alone does not enable Apply, yet OK still stores the selection shown (5, not
// the 3 it opened on).
TEST_F(KeyEditor, ASelectionAloneLeavesApplyOffButOkStoresIt)
{
    setRecord(0, kA, {AssignmentKind::Media, 0, 3, {}});
    open(controlOf(kA));
    EXPECT_EQ(m_editor->mediaList()->currentIndex(), 3);
    m_editor->mediaList()->setCurrentIndex(5);
    EXPECT_FALSE(m_editor->button(Tesmarin_DlgComposite::kApply)->isEnabled());
    click(Tesmarin_DlgComposite::kOk);
    EXPECT_EQ(record(0, kA).value, 5u);
}

// Cancel drops only what came after the last Apply: B was applied, C pressed afterwards, and the
// record keeps B.
TEST_F(KeyEditor, CancelAfterApplyKeepsWhatWasApplied)
{
    open(controlOf(kA));
    press(Qt::Key_B);
    click(Tesmarin_DlgComposite::kApply);
    press(Qt::Key_C);
    click(Tesmarin_DlgComposite::kCancel);
    EXPECT_FALSE(m_editor->isOpen());
    EXPECT_EQ(record(0, kA).value, kB);
}

TEST_F(KeyEditor, EnterAndEscapeDoNotCloseIt)
{
    open(controlOf(kA));
    click(Tesmarin_DlgComposite::kFunctionPage);
    // On the function page nothing is captured, so Return, keypad Enter and Escape go to the
    // dialog itself; processEvents lets any close they queued run before the checks.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        press(key);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_editor->isVisible());
    EXPECT_TRUE(m_editor->isOpen());
    click(Tesmarin_DlgComposite::kCancel);
}

TEST_F(KeyEditor, GNineAndTheMacroButtonOpenTheMacroEditorWhereItWas)
{
    open(controlOf(kA));
    // The first editor is opened and cancelled only to learn where it was placed, so both macro
    // openings can be compared with that position.
    click(Tesmarin_DlgComposite::kCancel);
    const QPoint placed = m_editor->pos();
    for (int id : {ui::control::kG9, ui::control::kMacro}) {
        open(id);
        EXPECT_TRUE(m_editor->isMacroOnly());
        // Both controls edit the same record, the ninth of bank A.
        EXPECT_EQ(m_editor->slot(), model::kGKeyBankAFirstRecord + 8);
        EXPECT_EQ(m_editor->pageKind(), AssignmentKind::PlayMacro);
        EXPECT_EQ(m_editor->pos(), placed);
        // In macro-only mode the other pages and Clear are disabled.
        for (int page : {Tesmarin_DlgComposite::kKeyPage, Tesmarin_DlgComposite::kMediaPage,
                         Tesmarin_DlgComposite::kFunctionPage, Tesmarin_DlgComposite::kClear})
            EXPECT_FALSE(m_editor->button(page)->isEnabled());
        // Disabled, the pages keep their names.
        EXPECT_EQ(m_editor->button(Tesmarin_DlgComposite::kKeyPage)->text(), languageFileText("SINGLE_KEY"));
        // Without macros the macro page stores the default.
        click(Tesmarin_DlgComposite::kOk);
        // With no macros to choose, OK on the macro page stores Default in G9's record.
        EXPECT_EQ(record(0, model::kGKeyBankAFirstRecord + 8).kind, AssignmentKind::Default);
    }
    // The next key editor has every page again.
    open(controlOf(kA));
    // Macro-only mode does not linger: the next key editor enables the key page and shows its
    // text.
    EXPECT_FALSE(m_editor->isMacroOnly());
    EXPECT_TRUE(m_editor->button(Tesmarin_DlgComposite::kKeyPage)->isEnabled());
    EXPECT_FALSE(m_editor->button(Tesmarin_DlgComposite::kKeyPage)->text().isEmpty());
    click(Tesmarin_DlgComposite::kCancel);
}

// G keys use the records of the bank shown: with bank B shown, G1's button reflects its bank B
// record, and an edit of G2 lands in bank B while bank A's G2 record stays Default.
TEST_F(KeyEditor, GKeysOfBankBEditAndShowTheirOwnRecords)
{
    setRecord(0, model::kGKeyBankBFirstRecord, {AssignmentKind::Key, 0x1301, kB, {}});
    m_window->keys().showBank(1, {});
    // Showing a bank runs jobs and posts events; both must finish before the button reflects the
    // record.
    m_window->jobs().waitForJobs();
    QCoreApplication::processEvents();
    widgets::CImageButton* g1 = m_window->button(model::gKeyControls()[0]);
    EXPECT_TRUE(g1->isSelected());
    EXPECT_EQ(g1->toolTip(), QStringLiteral("G1 → Key (B)"));

    open(model::gKeyControls()[1]);
    EXPECT_EQ(m_editor->slot(), model::kGKeyBankBFirstRecord + 1);
    press(Qt::Key_C);
    click(Tesmarin_DlgComposite::kOk);
    const model::KeyAssignment g2 = record(0, model::kGKeyBankBFirstRecord + 1);
    EXPECT_EQ(g2.kind, AssignmentKind::Key);
    // The stored G-key code is 0x1302 for G2, next to the 0x1301 seeded for G1.
    EXPECT_EQ(g2.gkeyCode, 0x1302);
    EXPECT_EQ(record(0, model::kGKeyBankAFirstRecord + 1).kind, AssignmentKind::Default);
}

class KeyEditorWithoutProfile : public KeyEditor
{
protected:
    // A keyboard whose settings name no profile 0-2.
    void prepareKeyboard() override
    {
        // The whole Settings area is read, one byte changed and the area written back, so the
        // other settings keep their values.
        auto settings = m_program.keyboard.area(emulator::MemoryArea::Settings);
        settings[device::kActiveProfileOffset] = 7;
        m_program.keyboard.setArea(emulator::MemoryArea::Settings, settings);
    }
};

TEST_F(KeyEditorWithoutProfile, ApplySaysTheProfileIsUnknownAndStoresNothing)
{
    // It opens on an empty single-key page.
    open(controlOf(kA));
    // With no known profile the editor still opens, on an empty single-key page, and still
    // captures keys.
    EXPECT_EQ(m_editor->pageKind(), AssignmentKind::Default);
    press(Qt::Key_B);
    click(Tesmarin_DlgComposite::kApply);
    // Asserting first keeps back() from being called on an empty prompt list.
    ASSERT_FALSE(m_program.prompter.prompts.empty());
    EXPECT_EQ(m_program.prompter.prompts.back().text, languageFileText("APPLY_PROMPT"));
    EXPECT_TRUE(m_editor->isModified());
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::Default);
    click(Tesmarin_DlgComposite::kCancel);
}

TEST(EditorPlacement, BesideTheButtonWhereItFitsAndAlwaysOnTheScreen)
{
    const QSize dialog(300, 200);
    const QRect screen(0, 0, 1000, 800);
    // A 300x200 dialog on a 1000x800 screen: a button at (100,700,40,40) has its bottom at 740,
    // and 740 + 200 passes 800, so the dialog goes above at 700 - 200 = 500; at x 900 the right
    // edge 940 + 300 passes 1000, so it goes left at 900 - 300 = 600.
    const struct
    {
        QRect button;
        QPoint at;
    } cases[] = {
        {{100, 100, 40, 40}, {140, 140}}, // right and below: at its bottom-right corner
        {{100, 700, 40, 40}, {140, 500}}, // right and above
        {{900, 100, 40, 40}, {600, 140}}, // left and below
        {{900, 700, 40, 40}, {600, 500}}, // left and above
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::editorPlacement(c.button, dialog, screen), c.at) << c.button.x() << "," << c.button.y();
    // A screen too small for the rule: kept on it.
    const QRect small(0, 0, 400, 300);
    // On 400x300 neither side fits: right 220 + 300 > 400, left 180 - 300 < 0, below 170 + 200 >
    // 300, above 130 - 200 < 0; so only containment on the screen is checked.
    const QPoint at = ui::editorPlacement({180, 130, 40, 40}, dialog, small);
    EXPECT_TRUE(small.contains(QRect(at, dialog)));
    // A second screen to the right of the first.
    EXPECT_EQ(ui::editorPlacement({1100, 100, 40, 40}, dialog, {1000, 0, 1000, 800}), QPoint(1140, 140));
}

} // namespace
