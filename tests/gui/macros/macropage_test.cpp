// The key editor's macro page as the user meets it: add and name macros,
// record keys typed into the editor, edit events in place, move and delete
// them, choose the repeat count, apply; the keyboard then plays the macro.

#include "gui/editorfixture.h"
#include "gui/languagefile.h"
#include "macros/macroediting.h"
#include "widgets/reportlist.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using model::AssignmentKind;
using model::KeyDirection;
using model::MacroEvent;
using ui::MacroPage;
using ui::Tesmarin_DlgComposite;

namespace {

// Key id that a recorded Print Screen press and release are expected to carry; the release-only
// test compares recorded events against it.
constexpr model::KeyId kPrint = 0x137;

// Builds a macro record with repeat count 1 and eventCount set to the number of events passed,
// then copies them into the record's fixed events array. Callers pass no more events than that
// array holds. The count is narrowed to 16 bits.
model::MacroRecord macro(std::uint16_t id, std::u16string_view name, std::vector<MacroEvent> events = {})
{
    model::MacroRecord m;
    m.setName(name);
    m.macroId = id;
    m.repeatCount = 1;
    m.eventCount = std::uint16_t(events.size());
    std::copy(events.begin(), events.end(), m.events.begin());
    return m;
}

// Fixture for the macro page built on EditorFixture. Its helpers read the page's working copy of
// the events, or the edit image under its lock. They are public so the lambdas in the tests' step
// tables can call them.
class MacroPageTest : public EditorFixture
{
public: // the tables of steps call these
    MacroPage& page() const { return m_editor->macroPage(); }
    // Dereferences the page's event list, so the editor must already be open on the macro page.
    widgets::CReportList& list() const { return *page().eventList(); }

    // Seeds the edit image before the editor opens. Replacing the macros and rewriting the header
    // both run under the image lock, so the two happen as one step.
    void setMacros(std::vector<model::MacroRecord> macros)
    {
        std::lock_guard lock(m_program.images.imageLock());
        m_program.images.editImage().setMacros(std::move(macros));
        m_program.images.editImage().rewriteHeader();
    }
    // Reads through a const image so only the const macros accessor is used. It copies into a
    // vector so the lock is released before the test inspects the result.
    std::vector<model::MacroRecord> imageMacros()
    {
        std::lock_guard lock(m_program.images.imageLock());
        const auto macros = std::as_const(m_program.images.editImage()).macros();
        return {macros.begin(), macros.end()};
    }
    // Opens the editor on key A and shows the macro page.
    void openMacroPage()
    {
        open(controlOf(kA));
        click(Tesmarin_DlgComposite::kMacroPage);
    }
    // A click is a press followed by a release on the editor's window, which is where recording
    // picks up keys.
    void type(Qt::Key key) { QTest::keyClick(m_editor->windowHandle(), key); }
    // Types or chooses in a cell's in-place editor and confirms it.
    void edit(int row, int column, const QString& typed)
    {
        // ASSERT_* inside a void helper only returns from the helper, so the calling test goes on
        // after a failed assertion here.
        ASSERT_TRUE(list().editCell(row, column));
        QWidget* editor = list().cellEditorWidget();
        ASSERT_NE(editor, nullptr);
        // Line editors take the text as typed. Combo boxes choose the entry whose text matches; a
        // text not in the list gives index -1, which leaves nothing chosen.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(typed);
        else if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(combo->findText(typed));
        // Commits the cell's value. Processing events afterwards lets queued signals reach the
        // page before the caller checks it.
        list().finishEditing();
        QCoreApplication::processEvents();
    }
    // Reads the page's working events, not the stored image, so it reflects edits not yet
    // confirmed with OK.
    std::vector<model::KeyId> keys() const
    {
        std::vector<model::KeyId> k;
        for (const MacroEvent& e : page().events().events())
            k.push_back(e.key);
        return k;
    }
    std::vector<std::uint32_t> delays() const
    {
        std::vector<std::uint32_t> d;
        for (const MacroEvent& e : page().events().events())
            d.push_back(e.delayMs);
        return d;
    }
    // Collects what the list displays in column c, row by row, for comparison with the expected
    // text.
    QStringList column(int c) const
    {
        QStringList texts;
        for (int r = 0; r < list().rowCount(); ++r)
            texts.push_back(list().cellText(r, c));
        return texts;
    }
    // Returns an empty string when no prompt was shown. Tests compare the prompt count before and
    // after an action to tell whether a new prompt appeared.
    QString prompt() const
    {
        return m_program.prompter.prompts.empty() ? QString() : m_program.prompter.prompts.back().text;
    }
};

TEST_F(MacroPageTest, RecordAppliedToAKeyReachesTheKeyboardsMacroAreaAndKeyMap)
{
    openMacroPage();
    EXPECT_TRUE(list().isVisible());
    // Record is only enabled once a macro exists and is chosen.
    EXPECT_FALSE(page().button(MacroPage::kRecord)->isEnabled()); // no macro yet
    click(MacroPage::kAdd);
    // The first new macro is named with the language file's prefix followed by 1.
    EXPECT_EQ(page().macroList()->currentText(), languageFileText("MACRO_NEW_PREFIX") + QStringLiteral("1"));
    EXPECT_EQ(page().repeatEdit()->text(), QStringLiteral("1"));

    click(MacroPage::kRecord);
    ASSERT_TRUE(page().isRecording());
    EXPECT_EQ(page().button(MacroPage::kRecord)->text(), languageFileText("MACRO_ACTION_STOP_RECORD"));
    // While recording, Add and the macro list are disabled, so the macro being recorded cannot
    // change.
    EXPECT_FALSE(page().button(MacroPage::kAdd)->isEnabled());
    EXPECT_FALSE(page().macroList()->isEnabled());
    type(Qt::Key_A);
    type(Qt::Key_B);
    // A media key goes on to the system; it is not recorded.
    type(Qt::Key_VolumeUp);
    click(MacroPage::kRecord);
    EXPECT_FALSE(page().isRecording());
    EXPECT_TRUE(page().macroList()->isEnabled());

    // The record-delay setting is off: every pause is 50 ms, the last none.
    EXPECT_EQ(keys(), (std::vector<model::KeyId>{kA, kA, kB, kB}));
    // Two clicks give four events: A down, A up, B down, B up. Each delay is 50 except the last,
    // which is 0.
    EXPECT_EQ(delays(), (std::vector<std::uint32_t>{50, 50, 50, 0}));
    // A press shows a down arrow; a release shows an indented up arrow.
    EXPECT_EQ(column(MacroPage::kActionColumn),
              (QStringList{QStringLiteral("\u2193"), QStringLiteral("  \u2191"), QStringLiteral("\u2193"),
                           QStringLiteral("  \u2191")}));
    EXPECT_EQ(column(MacroPage::kKeyColumn).front(), languageFileText("IDS_KEYBOARD_A"));
    EXPECT_EQ(column(MacroPage::kDelayColumn), (QStringList{"50", "50", "50", "0"}));
    EXPECT_TRUE(list().isCellGrey(0, MacroPage::kKeyColumn));
    EXPECT_FALSE(list().isCellGrey(0, MacroPage::kDelayColumn));
    // After recording stops, the last row, index 3, is selected.
    EXPECT_EQ(list().selectedRow(), 3); // the last recorded row

    click(Tesmarin_DlgComposite::kOk);
    ASSERT_FALSE(m_editor->isOpen());
    const std::vector<model::MacroRecord> macros = imageMacros();
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0].macroId, 1);
    // After OK the stored macro no longer carries the isNew flag.
    EXPECT_EQ(macros[0].isNew, 0);
    EXPECT_EQ(macros[0].eventCount, 4);
    const model::KeyAssignment a = record(0, kA);
    EXPECT_EQ(a.kind, AssignmentKind::PlayMacro);
    EXPECT_EQ(a.value, 1u);
    // The key record carries the macro id in value and the repeat count in gkeyCode.
    EXPECT_EQ(a.gkeyCode, 1); // the repeat count
    EXPECT_TRUE(m_window->button(controlOf(kA))->toolTip().contains(QStringLiteral("Macro 1")));

    // Apply runs as a background job; waiting lets the test read the emulated keyboard's memory
    // afterwards.
    m_window->command(ui::control::kApply);
    m_window->jobs().waitForJobs();
    std::vector<model::MacroRecord> onKeyboard;
    // Decoding the keyboard's macro area must yield exactly one macro, named as it was shown in
    // the editor.
    ASSERT_EQ(
        device::decodeMacroArea(m_program.keyboard.area(emulator::MemoryArea::MacroArea), onKeyboard, u"M"),
        1u);
    EXPECT_EQ(onKeyboard[0].name(), u"Macro 1");
    ASSERT_EQ(onKeyboard[0].eventCount, 4);
    EXPECT_EQ(onKeyboard[0].events[1], (MacroEvent{50, kA, KeyDirection::Up}));
    EXPECT_EQ(onKeyboard[0].events[3], (MacroEvent{0, kB, KeyDirection::Up}));
    // The key map sends key A's slot to macro 1.
    model::ProfileImage image;
    image.createDefaultImage();
    device::KeyMap map{};
    const std::vector<std::uint8_t> bytes = keyMap(0);
    // The byte count must match the fixed key map size before the copy, or the copy would run past
    // or short of the map.
    ASSERT_EQ(bytes.size(), map.size());
    std::copy(bytes.begin(), bytes.end(), map.begin());
    device::decodeKeyMap(map, device::DefaultKeyMap().keyMap(), image, 0);
    EXPECT_EQ(image.recordAt(0, int(model::rowOf(kA)))->kind, AssignmentKind::PlayMacro);
    EXPECT_EQ(image.recordAt(0, int(model::rowOf(kA)))->value, 1u);
}

TEST_F(MacroPageTest, ReleaseOnlyKeysGetTheirPressAndRepeatsAreNotRecorded)
{
    openMacroPage();
    click(MacroPage::kAdd);
    click(MacroPage::kRecord);
    // Print Screen reports its release alone.
    QTest::keyRelease(m_editor->windowHandle(), Qt::Key_Print);
    // C held: its auto-repeat (a repeated press and, from X11, a release
    // before it) is not recorded.
    QTest::keyPress(m_editor->windowHandle(), Qt::Key_C);
    // Sends a release and then a press, both flagged as auto-repeat, while C is held. Neither may
    // add an event.
    for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
        QKeyEvent repeat(type, Qt::Key_C, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(m_editor->windowHandle(), &repeat);
    }
    QTest::keyRelease(m_editor->windowHandle(), Qt::Key_C);
    click(MacroPage::kRecord);
    // Print Screen gains a press recorded before its lone release. C appears once, as one press
    // and one release, and the last event has delay 0.
    EXPECT_EQ(page().events().events(), (std::vector<MacroEvent>{{50, kPrint, KeyDirection::Down},
                                                                 {50, kPrint, KeyDirection::Up},
                                                                 {50, 0x02E, KeyDirection::Down},
                                                                 {0, 0x02E, KeyDirection::Up}}));
    click(Tesmarin_DlgComposite::kCancel);
}

TEST_F(MacroPageTest, RecordingStopsOnAnotherPageADelayEditAndApply)
{
    openMacroPage();
    click(MacroPage::kAdd);
    // Each case is a different action that must end recording. The same macro is reused, so each
    // round appends to the events of the one before.
    const struct
    {
        const char* name;
        std::function<void(MacroPageTest&)> stop;
    } cases[] = {
        {"another page",
         [](MacroPageTest& t) {
             t.click(Tesmarin_DlgComposite::kMediaPage);
             t.click(Tesmarin_DlgComposite::kMacroPage);
         }},
        {"a delay edit", [](MacroPageTest& t) { t.list().editCell(0, MacroPage::kDelayColumn); }},
        {"Apply", [](MacroPageTest& t) { t.click(Tesmarin_DlgComposite::kApply); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click(MacroPage::kRecord);
        ASSERT_TRUE(page().isRecording());
        type(Qt::Key_A);
        c.stop(*this);
        EXPECT_FALSE(page().isRecording());
        // Closes the cell editor that the delay-edit case opened. For the other cases nothing is
        // open.
        list().finishEditing();
        // Keys reach the page's controls again.
        const std::size_t before = page().events().events().size();
        type(Qt::Key_B);
        EXPECT_EQ(page().events().events().size(), before);
    }
    click(Tesmarin_DlgComposite::kCancel);
}

TEST_F(MacroPageTest, EditingCellsFollowsTheDelayKeyAndActionRules)
{
    // Macro id 1 with events at delays 10 and 20; rows 0 and 1 are edited below.
    setMacros({macro(1, u"Edit me", {{10, kA, KeyDirection::Down}, {20, kA, KeyDirection::Up}})});
    openMacroPage();
    // The key's record holds 0: the first macro is shown.
    EXPECT_EQ(page().currentIndex(), 0);
    ASSERT_EQ(list().rowCount(), 2);

    // The cases run in order and the third relies on the second. 12345 is shown and stored as
    // 12340 with no prompt. 40001 becomes 40000 with a prompt. -5 prompts and leaves the previous
    // 40000. 70 is taken as typed.
    const struct
    {
        QString typed;
        QString shown;
        std::uint32_t stored;
        bool told;
    } delays[] = {
        {QStringLiteral("12345"), QStringLiteral("12340"), 12340, false},
        {QStringLiteral("40001"), QStringLiteral("40000"), 40000, true},
        {QStringLiteral("-5"), QStringLiteral("40000"), 40000, true},
        {QStringLiteral("70"), QStringLiteral("70"), 70, false},
    };
    for (const auto& d : delays) {
        SCOPED_TRACE(d.typed.toStdString());
        const std::size_t prompts = m_program.prompter.prompts.size();
        edit(0, MacroPage::kDelayColumn, d.typed);
        EXPECT_EQ(list().cellText(0, MacroPage::kDelayColumn), d.shown);
        EXPECT_EQ(page().events().events()[0].delayMs, d.stored);
        EXPECT_EQ(m_program.prompter.prompts.size(), prompts + (d.told ? 1 : 0));
        if (d.told) {
            // The maximum-delay message has its %d filled with 40000.
            EXPECT_EQ(prompt(), languageFileText("MACRO_ACTION_ERR_DELAY_MAX").replace("%d", "40000"));
        }
    }
    // An empty delay is refused: the event keeps its delay.
    edit(0, MacroPage::kDelayColumn, QString());
    EXPECT_EQ(list().cellText(0, MacroPage::kDelayColumn), QStringLiteral("70"));
    EXPECT_EQ(page().events().events()[0].delayMs, 70u);

    // The key from the 106 list entries, the direction from the two arrows.
    const QStringList choices = list().cellChoices(1, MacroPage::kKeyColumn);
    ASSERT_EQ(choices.size(), 106);
    // listCodeOf gives the key's position in the choice list, so choices[zEntry] is the entry text
    // for key id 0x02C.
    const int zEntry = int(model::listCodeOf(0x02C));
    edit(1, MacroPage::kKeyColumn, choices[zEntry]);
    EXPECT_EQ(page().events().events()[1].key, 0x02C);
    edit(1, MacroPage::kActionColumn, QStringLiteral("\u2193"));
    EXPECT_EQ(page().events().events()[1].direction, KeyDirection::Down);
    EXPECT_TRUE(m_editor->isModified());

    click(Tesmarin_DlgComposite::kOk);
    const model::MacroRecord stored = imageMacros().at(0);
    EXPECT_EQ(stored.events[0].delayMs, 70u);
    // Changing the key and direction left row 1's delay of 20 untouched.
    EXPECT_EQ(stored.events[1], (MacroEvent{20, 0x02C, KeyDirection::Down}));
}

TEST_F(MacroPageTest, DeleteClearAndMoveEvents)
{
    setMacros({macro(4, u"Moves",
                     {{1, kA, KeyDirection::Down}, {2, kA, KeyDirection::Up}, {3, kB, KeyDirection::Down}})});
    // The record's value 4 points key A at the macro with id 4, so opening the editor on A selects
    // it at index 0.
    setRecord(0, kA, {AssignmentKind::PlayMacro, 1, 4, {}});
    open(controlOf(kA));
    ASSERT_EQ(page().currentIndex(), 0); // the key's macro
    list().selectOnly(0);
    // Bottom moves the selected first row to the end, and the selection follows it. The events
    // become A up (2), B down (3), A down (1).
    click(MacroPage::kBottom);
    EXPECT_EQ(keys(), (std::vector<model::KeyId>{kA, kB, kA}));
    EXPECT_EQ(delays(), (std::vector<std::uint32_t>{2, 3, 1}));
    EXPECT_EQ(list().selectedRow(), 2);
    EXPECT_EQ(column(MacroPage::kDelayColumn), (QStringList{"2", "3", "1"}));
    // Up moves the row as well as the selection, giving delays 2, 1, 3. Top then moves the row
    // with delay 1 to index 0, giving keys A, A, B.
    click(MacroPage::kUp);
    EXPECT_EQ(list().selectedRow(), 1);
    click(MacroPage::kTop);
    EXPECT_EQ(keys(), (std::vector<model::KeyId>{kA, kA, kB}));
    EXPECT_EQ(list().selectedRow(), 0);

    // Delete: the next row is selected.
    click(MacroPage::kDeleteEvent);
    EXPECT_EQ(delays(), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(list().selectedRow(), 0);

    // Clear asks first; No keeps the events.
    m_program.prompter.answers = {false, true};
    click(MacroPage::kClearEvents);
    EXPECT_EQ(prompt(), languageFileText("MACRO_ACTION_CLEAR_CONFIRM"));
    EXPECT_EQ(list().rowCount(), 2);
    click(MacroPage::kClearEvents);
    EXPECT_EQ(list().rowCount(), 0);
    click(Tesmarin_DlgComposite::kOk);
    // The emptied list is stored as a macro with no events.
    EXPECT_EQ(imageMacros().at(0).eventCount, 0);
}

TEST_F(MacroPageTest, RepeatCountIsKeptBetweenOneAnd255)
{
    setMacros({macro(2, u"Loop")});
    setRecord(0, kA, {AssignmentKind::PlayMacro, 1, 2, {}});
    open(controlOf(kA));
    QLineEdit* repeat = page().repeatEdit();
    // keyClicks types one character at a time. "300" passes 3 and 30 before 300, which is cut to
    // 255. "0" becomes 1.
    const struct
    {
        const char* typed;
        const char* shown;
    } cases[] = {{"0", "1"}, {"300", "255"}, {"42", "42"}};
    for (const auto& c : cases) {
        repeat->clear();
        QTest::keyClicks(repeat, QString::fromLatin1(c.typed));
        EXPECT_EQ(repeat->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    repeat->clear();
    QTest::keyClicks(repeat, QStringLiteral("x7")); // only digits are taken
    EXPECT_EQ(repeat->text(), QStringLiteral("7"));
    click(Tesmarin_DlgComposite::kOk);
    // The repeat count goes both to the key record's gkeyCode and to the macro's repeatCount.
    EXPECT_EQ(record(0, kA).gkeyCode, 7);
    EXPECT_EQ(imageMacros().at(0).repeatCount, 7);
}

TEST_F(MacroPageTest, AddNamesDeleteAsksAndApplyResetsKeysOfADeletedMacro)
{
    // Key B plays macro 2 in profiles 0 and 2, which makes macro 2 in use.
    setMacros({macro(1, u"Kept"), macro(2, u"In use")});
    setRecord(0, kB, {AssignmentKind::PlayMacro, 1, 2, {}});
    setRecord(2, kB, {AssignmentKind::PlayMacro, 1, 2, {}}); // another profile too
    openMacroPage();
    page().macroList()->setCurrentIndex(1);

    // In use: the user is asked; No keeps it.
    m_program.prompter.answers = {false, true};
    click(MacroPage::kDeleteMacro);
    EXPECT_EQ(prompt(), languageFileText("MACRO_DELETE_CONFIRM_OF_KEYS"));
    EXPECT_EQ(page().macros().size(), 2u);
    click(MacroPage::kDeleteMacro);
    ASSERT_EQ(page().macros().size(), 1u);
    // After deleting the entry at index 1, the selection falls to index 0.
    EXPECT_EQ(page().currentIndex(), 0); // the entry before it

    // A new macro takes the freed id 2 and is deleted without a question.
    click(MacroPage::kAdd);
    EXPECT_EQ(page().macros().back().macroId, 2);
    const std::size_t prompts = m_program.prompter.prompts.size();
    // The new macro is used by no key, so deleting it asks nothing.
    click(MacroPage::kDeleteMacro);
    EXPECT_EQ(m_program.prompter.prompts.size(), prompts);
    // The names count on from the first Add while the list has macros.
    click(MacroPage::kAdd);
    click(MacroPage::kAdd);
    // After Kept, the new entries are named with the prefix followed by 2 and 3.
    EXPECT_EQ(page().macroList()->itemText(1), languageFileText("MACRO_NEW_PREFIX") + QStringLiteral("2"));
    EXPECT_EQ(page().macroList()->itemText(2), languageFileText("MACRO_NEW_PREFIX") + QStringLiteral("3"));

    // Apply: the keys that played the deleted macro go back to their default
    // in every profile instead of playing the new macro 2.
    page().macroList()->setCurrentIndex(0);
    click(Tesmarin_DlgComposite::kApply);
    // Key B is reset in both profiles even though a new macro now holds id 2 again.
    EXPECT_EQ(record(0, kB).kind, AssignmentKind::Default);
    EXPECT_EQ(record(2, kB).kind, AssignmentKind::Default);
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::PlayMacro);
    EXPECT_EQ(record(0, kA).value, 1u);
    // The image holds Kept plus the two new macros.
    EXPECT_EQ(imageMacros().size(), 3u);
    EXPECT_TRUE(m_window->syncView().isChanged());
    click(Tesmarin_DlgComposite::kCancel);
}

TEST_F(MacroPageTest, AHundredMacrosAreTheMost)
{
    std::vector<model::MacroRecord> macros;
    for (std::uint16_t id = 1; id <= 100; ++id)
        macros.push_back(macro(id, u"m"));
    setMacros(macros);
    openMacroPage();
    click(MacroPage::kAdd);
    // Add refuses with the limit filled into the message, and the count stays at 100.
    EXPECT_EQ(prompt(), languageFileText("MACRO_ERR_MAX").replace("%d", "100"));
    EXPECT_EQ(page().macros().size(), 100u);
    click(Tesmarin_DlgComposite::kCancel);
}

TEST_F(MacroPageTest, TypingInTheListRenamesOrCreates)
{
    openMacroPage();
    // The combo box's line editor is where typing names or renames the chosen macro.
    QLineEdit* name = page().macroList()->lineEdit();
    // An empty list: what is typed names a new macro.
    QTest::keyClicks(name, QStringLiteral("Go"));
    ASSERT_EQ(page().macros().size(), 1u);
    EXPECT_EQ(page().macros()[0].name(), u"Go");
    EXPECT_EQ(page().currentIndex(), 0);
    // Then typing renames it; names need not be unique.
    QTest::keyClicks(name, QStringLiteral("!"));
    EXPECT_EQ(page().macros()[0].name(), u"Go!");
    EXPECT_EQ(page().macroList()->itemText(0), QStringLiteral("Go!"));
    // A long name is cut to what a macro keeps.
    name->selectAll();
    QTest::keyClicks(name, QString(300, QLatin1Char('x')));
    EXPECT_EQ(page().macros()[0].name().size(), model::MacroRecord::kMaxNameLength);
    click(Tesmarin_DlgComposite::kOk);
    EXPECT_EQ(imageMacros().at(0).name().size(), model::MacroRecord::kMaxNameLength);
}

TEST_F(MacroPageTest, AKeyThatSendsAKeyShowsNoMacroAndTypingThenMakesOne)
{
    setMacros({macro(1, u"First")});
    // Key A sends key B, so no macro is chosen when the page opens and Record is disabled.
    setRecord(0, kA, {AssignmentKind::Key, 0, kB, {}});
    openMacroPage();
    EXPECT_EQ(page().currentIndex(), -1);
    EXPECT_FALSE(page().button(MacroPage::kRecord)->isEnabled());
    // With none chosen there is nothing to rename: the text names a new macro.
    QTest::keyClicks(page().macroList()->lineEdit(), QStringLiteral("Second"));
    // The new macro is appended after First, which keeps its name, and becomes the chosen one.
    ASSERT_EQ(page().macros().size(), 2u);
    EXPECT_EQ(page().macros()[0].name(), u"First");
    EXPECT_EQ(page().macros()[1].name(), u"Second");
    EXPECT_EQ(page().currentIndex(), 1);
    click(Tesmarin_DlgComposite::kOk);
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::PlayMacro);
    // OK assigns key A to the new macro, whose id is 2.
    EXPECT_EQ(record(0, kA).value, 2u);
}

// A key never plays a macro nobody chose: OK with macros listed but none
// chosen says so, stores nothing and leaves the editor open.
TEST_F(MacroPageTest, OkWithNoMacroChosenAsksForOneAndStoresNothing)
{
    setMacros({macro(1, u"First"), macro(2, u"Second")});
    setRecord(0, kA, {AssignmentKind::Key, 0, kB, {}});
    openMacroPage();
    ASSERT_EQ(page().currentIndex(), -1);
    const std::size_t prompts = m_program.prompter.prompts.size();
    click(Tesmarin_DlgComposite::kOk);
    // Exactly one prompt appears, and the key still sends B afterwards.
    ASSERT_EQ(m_program.prompter.prompts.size(), prompts + 1);
    EXPECT_EQ(prompt(), languageFileText("EXTRA_CHOOSE_MACRO"));
    EXPECT_TRUE(m_editor->isOpen());
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::Key);
    EXPECT_EQ(record(0, kA).value, kB);
    click(Tesmarin_DlgComposite::kApply);
    // Apply with no macro chosen also leaves key A sending B.
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::Key);

    // Once one is chosen, OK stores that one.
    page().macroList()->setCurrentIndex(1);
    click(Tesmarin_DlgComposite::kOk);
    EXPECT_FALSE(m_editor->isOpen());
    EXPECT_EQ(record(0, kA).kind, AssignmentKind::PlayMacro);
    EXPECT_EQ(record(0, kA).value, 2u);
}

TEST_F(MacroPageTest, AMacroExportedToAFileComesBackAsANewMacro)
{
    setMacros({macro(1, u"Shared", {{120, kA, KeyDirection::Down}, {50000, kA, KeyDirection::Up}})});
    // The record's value 1 points key A at Shared, so the page opens with it chosen.
    setRecord(0, kA, {AssignmentKind::PlayMacro, 3, 1, {}});
    open(controlOf(kA));
    const QString file = m_program.documents.filePath(QStringLiteral("shared.json"));
    // The prompter returns this path as the file dialog's answer, for both the export and the
    // import that follow.
    m_program.prompter.fileName = file;
    // Export runs as a job; the file exists only after the wait.
    page().exportMacro();
    m_window->jobs().waitForJobs();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(m_program.prompter.fileDialogs.back().suffix, QStringLiteral("json"));

    // Import reads back the same file. Processing events after the wait delivers the job's result
    // to the page.
    page().importMacro();
    m_window->jobs().waitForJobs();
    QCoreApplication::processEvents();
    ASSERT_EQ(page().macros().size(), 2u);
    const model::MacroRecord& imported = page().macros()[1];
    // A name of its own beside the macro it came from, in the list too.
    EXPECT_EQ(imported.name(), u"Shared (2)");
    EXPECT_EQ(page().macroList()->itemText(1), QStringLiteral("Shared (2)"));
    EXPECT_EQ(imported.macroId, 2);
    EXPECT_EQ(imported.isNew, 1);
    EXPECT_EQ(page().currentIndex(), 1);
    // The 50000 ms delay survives import, although a delay typed into a cell is held to 40000.
    EXPECT_EQ(delays(), (std::vector<std::uint32_t>{120, 50000}));
    EXPECT_TRUE(m_editor->isModified());

    // A file that is no macro file changes nothing and says why.
    QFile broken(m_program.documents.filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Valid JSON whose single event names an unknown key, so the import must fail.
    broken.write(R"({"format": "tesmarin macro", "version": 1, "name": "x", "repeat": 1,
                    "events": [{"key": "NoSuchKey", "action": "down", "delayMs": 0}]})");
    broken.close();
    m_program.prompter.fileName = broken.fileName();
    page().importMacro();
    m_window->jobs().waitForJobs();
    QCoreApplication::processEvents();
    EXPECT_EQ(page().macros().size(), 2u);
    // Only the message text before its %s placeholder is compared, because the failure reason is
    // filled in there. The reason must name the bad key.
    EXPECT_TRUE(
        prompt().startsWith(languageFileText("MACRO_IMPORT_FAILED").section(QStringLiteral("%s"), 0, 0)));
    EXPECT_TRUE(prompt().contains(QStringLiteral("NoSuchKey")));

    click(Tesmarin_DlgComposite::kOk);
    ASSERT_EQ(imageMacros().size(), 2u);
    // The imported macro, at index 1, is stored with its 50000 ms delay intact.
    EXPECT_EQ(imageMacros()[1].events[1].delayMs, 50000u);
}

// Fixture that stores 7 as the record-delay setting before the keyboard is prepared. The setting
// is found in section PROFILES under a name taken from the language text.
class MacroPageWithSetting : public MacroPageTest
{
protected:
    void prepareKeyboard() override
    {
        // The setting's name is the language text for MACRO_ACTION_RECORD_DELAY, not a fixed
        // string, so it follows the loaded language file.
        const QString key = QString::fromStdString(m_program.texts->text("MACRO_ACTION_RECORD_DELAY"));
        m_program.settings.setText(QStringLiteral("PROFILES"), key, QStringLiteral("7"));
    }
};

TEST_F(MacroPageWithSetting, RecordDelayIsStoredUnderItsLanguageTextAndOnlyOneCounts)
{
    const QString key = QString::fromStdString(m_program.texts->text("MACRO_ACTION_RECORD_DELAY"));
    openMacroPage();
    // A stored 7 counts as 0 and is written back so.
    EXPECT_FALSE(page().recordDelayBox()->isChecked());
    EXPECT_EQ(m_program.settings.text(QStringLiteral("PROFILES"), key, {}), QStringLiteral("0"));
    // Checking the box turns on delay recording and writes 1 back to the setting.
    page().recordDelayBox()->click();
    EXPECT_TRUE(page().recordsDelays());
    EXPECT_EQ(m_program.settings.text(QStringLiteral("PROFILES"), key, {}), QStringLiteral("1"));
    click(Tesmarin_DlgComposite::kCancel);
}

} // namespace
