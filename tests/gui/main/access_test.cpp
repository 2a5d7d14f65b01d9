// The main window without a mouse: names a screen reader reads, Tab, the
// arrow keys, Enter and Space, and the language chosen while it runs.

#include "gui/accesswalk.h"
#include "gui/languagefile.h"
#include "windowfixture.h"

#include "model/keybuttons.h"
#include "model/keycatalog.h"
#include "platform/messages.h"
#include "ui/common/controlids.h"
#include "ui/common/uitexts.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/languagemenu.h"
#include "widgets/trayicon.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

using namespace tesmarin;
using namespace tesmarin::ui;
using namespace tesmarin::ui::test;
using tesmarin::test::tabCycle;
using tesmarin::test::tabStops;
using tesmarin::test::unnamedControls;

namespace {

// Finds the window control that shows a given key by scanning the key-button table in order. When
// no entry carries that key it returns -1, so every key a test names here must be in the table.
int controlOfKey(model::KeyId key)
{
    for (const auto& k : model::keyButtons())
        if (k.keyId == key)
            return k.controlId;
    return -1;
}

// Key ids the tests share. Their places on the keyboard are what the tab-order and arrow-key tests
// compare. Esc and F1 sit in the top row, grave in the number row, Q and W next to each other, and
// A one row below them.
constexpr model::KeyId kEsc = 0x01, kF1 = 0x3B, kGrave = 0x29, kQ = 0x10, kW = 0x11, kA = 0x1E;

// Adds two helpers to WindowTest. One opens the main window the way a user meets it; the other
// reaches a button's accessibility interface by its control id.
class AccessTest : public WindowTest
{
protected:
    // The window shown and active, as the user opens it.
    CTesmarinDlg& openWindow()
    {
        CTesmarinDlg& w = createWindow();
        // The device state is set before the handshake message that brings the window up.
        w.showDeviceState(0, device::kTrayPresent);
        w.postWindowMessage(platform::kOpenHandshake);
        // EXPECT is used rather than ASSERT because a fatal gtest assertion can only appear in a
        // function returning void, and this one returns a reference.
        EXPECT_TRUE(waitUntil([&] { return shownNormally(); }));
        w.activateWindow();
        // Focus and key clicks go to the active window's focus widget, so the keyboard tests need
        // this window active before they start.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    QAccessibleInterface* accessible(int controlId) const
    {
        // Returns null if no button has this id; only the Esc check below tests for that.
        return QAccessible::queryAccessibleInterface(m_window->button(controlId));
    }
};

// Switches through languages 0, 1 and 2 by window message. After each switch it lists every
// control a screen reader would announce without a name. SCOPED_TRACE tags each failure with the
// language index.
TEST_F(AccessTest, EveryControlHasANameInEveryLanguage)
{
    CTesmarinDlg& w = openWindow();
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(language);
        w.windowMessage(platform::languageMessage(std::uint32_t(language)));
        const std::vector<std::string> unnamed = unnamedControls(&w);
        EXPECT_TRUE(unnamed.empty()) << "unnamed:\n" << tesmarin::test::listed(unnamed);
    }
}

TEST_F(AccessTest, AKeyIsNamedByItsKeyAndDescribedByWhatItDoes)
{
    CTesmarinDlg& w = openWindow();
    // Language 1 is chosen so the name is checked against a language other than the one the window
    // starts in.
    w.windowMessage(platform::languageMessage(1));
    QAccessibleInterface* esc = accessible(controlOfKey(kEsc));
    ASSERT_NE(esc, nullptr);
    EXPECT_EQ(esc->role(), QAccessible::Button);
    EXPECT_EQ(esc->text(QAccessible::Name), languageFileText("IDS_KEYBOARD_ESC", 1));
    // The description follows the summary set at run time, not a text from the language file.
    w.keyGrid().showSummary(controlOfKey(kEsc), true, QStringLiteral("Plays the macro Hello"));
    EXPECT_EQ(esc->text(QAccessible::Description), QStringLiteral("Plays the macro Hello"));

    // gControls() is indexed from zero, so index 2 is the third G key and must be named G3; index
    // 6 below is G7.
    QAccessibleInterface* g3 =
        QAccessible::queryAccessibleInterface(w.keyGrid().button(w.keyGrid().gControls()[2]));
    EXPECT_EQ(g3->text(QAccessible::Name), QStringLiteral("G3"));
    // G6-G9 take no clicks: a screen reader hears them as unavailable.
    QAccessibleInterface* g7 =
        QAccessible::queryAccessibleInterface(w.keyGrid().button(w.keyGrid().gControls()[6]));
    EXPECT_EQ(g7->text(QAccessible::Name), QStringLiteral("G7"));
    EXPECT_TRUE(g7->state().disabled);
}

TEST_F(AccessTest, TheChosenProfileAndReportRateAreCheckedRadioButtons)
{
    CTesmarinDlg& w = openWindow();
    // A Told change sets profile index 1, the second profile; only that radio button may be
    // checked.
    w.activeProfile().set(1, ActiveProfile::Change::Told);
    // Emitting the panel's signal stands in for the device reporting rate index 2, so exactly the
    // third of the four report buttons must be checked.
    emit w.lightingPanel().reportRateChanged(2);
    for (int p = 0; p < 3; ++p) {
        QAccessibleInterface* a = accessible(control::kProfile1 + p);
        EXPECT_EQ(a->role(), QAccessible::RadioButton);
        EXPECT_TRUE(a->state().checkable);
        EXPECT_EQ(bool(a->state().checked), p == 1) << p;
        // Indexes 0, 1 and 2 map to PROFILE_1, PROFILE_2 and PROFILE_3 in the language the window
        // opened in.
        EXPECT_EQ(a->text(QAccessible::Name), languageFileText(p == 0   ? "PROFILE_1"
                                                               : p == 1 ? "PROFILE_2"
                                                                        : "PROFILE_3"));
    }
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(bool(accessible(control::kReportButtons[r])->state().checked), r == 2) << r;
    EXPECT_EQ(accessible(control::kReport1)->text(QAccessible::Name),
              languageFileText("EXTRA_REPORT_RATE_1"));
    // Title-bar buttons show a picture only: their tooltips name them.
    EXPECT_EQ(accessible(control::kClose)->text(QAccessible::Name), languageFileText("MAIN_CLOSE_PROMPT"));
    EXPECT_EQ(accessible(control::kHelp)->text(QAccessible::Name), languageFileText("MAIN_HELP_PROMPT"));
    // A key's mark is no choice: it stays a plain button.
    EXPECT_FALSE(accessible(controlOfKey(kQ))->state().checkable);
}

TEST_F(AccessTest, TabReachesEveryControlInTheOrderOfTheLayout)
{
    CTesmarinDlg& w = openWindow();
    // tabCycle records the widgets in the order Tab reaches them; tabStops collects every widget
    // that accepts Tab focus. Each stop must show up in the cycle.
    const QList<QWidget*> visited = tabCycle(&w);
    const QSet<QWidget*> stops = tabStops(&w);
    ASSERT_GT(stops.size(), 120); // the keys alone are more than a hundred
    // A stop Tab never reaches is reported by object name and class, so the failure points at the
    // widget.
    for (QWidget* stop : stops)
        EXPECT_TRUE(visited.contains(stop))
            << stop->objectName().toStdString() << " " << stop->metaObject()->className();
    // Rows from the top, each from the left.
    const auto at = [&](model::KeyId key) { return visited.indexOf(w.button(controlOfKey(key))); };
    EXPECT_LT(at(kEsc), at(kF1));
    EXPECT_LT(at(kF1), at(kGrave));
    EXPECT_LT(at(kGrave), at(kQ));
    // Q and W are neighbours in the same row, so no other stop may come between them.
    EXPECT_EQ(at(kQ) + 1, at(kW));
    EXPECT_LT(at(kW), at(kA));
}

TEST_F(AccessTest, WithTheFlipTabReachesTheDKeysWhereTheFKeysWere)
{
    CTesmarinDlg& w = openWindow();
    // The flip command swaps the F keys for the D keys in the same row.
    w.command(control::kFlip1);
    // The walk starts at Esc so that the indexes compared below come from one pass.
    w.button(controlOfKey(kEsc))->setFocus(Qt::TabFocusReason);
    const QList<QWidget*> visited = tabCycle(&w);
    const auto at = [&](int controlId) { return visited.indexOf(w.button(controlId)); };
    // Every D key must come after Esc and before grave, which is the place the F keys held in the
    // tab order.
    for (int i = 0; i < control::kDCount; ++i) {
        EXPECT_GT(at(control::kD1 + i), at(controlOfKey(kEsc))) << i;
        EXPECT_LT(at(control::kD1 + i), at(controlOfKey(kGrave))) << i;
    }
    // D1 and D2 are adjacent stops, the same way Q and W are.
    EXPECT_EQ(at(control::kD1) + 1, at(control::kD1 + 1));
    EXPECT_EQ(at(controlOfKey(kF1)), -1); // hidden while the D keys show
}

TEST_F(AccessTest, ArrowKeysMoveBetweenNeighbouringKeys)
{
    CTesmarinDlg& w = openWindow();
    // Focus is set by hand; the arrow keys then move it from Q to W, back to Q, down to A, and
    // right to S.
    w.button(controlOfKey(kQ))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), w.button(controlOfKey(kW)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), w.button(controlOfKey(kQ)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w.button(controlOfKey(kA)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), w.button(controlOfKey(0x1F))); // S
    // Up from S: W lies a quarter key to the left, E three quarters to the right.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), w.button(controlOfKey(kW)));
    // Up from Esc: nothing of the keyboard lies above; the focus stays.
    w.button(controlOfKey(kEsc))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), w.button(controlOfKey(kEsc)));
}

TEST_F(AccessTest, EnterAndSpacePressTheFocusedButtonOnly)
{
    CTesmarinDlg& w = openWindow();
    QWidget* key = w.button(controlOfKey(kQ));
    key->setFocus(Qt::TabFocusReason);
    QTest::keyClick(key, Qt::Key_Return);
    // The first press creates the editor, so the wait checks m_editor for null before reading its
    // count of opened editors.
    ASSERT_TRUE(waitUntil([&] { return m_editor && m_editor->opened.size() == 1; }));
    QTest::keyClick(key, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return m_editor->opened.size() == 2; }));
    // Keypad Enter arrives as a separate key code with KeypadModifier, and it must count as a
    // third press.
    QTest::keyClick(key, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] { return m_editor->opened.size() == 3; }));
    // Escape still does nothing, Enter on the window itself neither.
    QTest::keyClick(key, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_Return);
    // Queued reactions to Escape and to Return on the window run here, before the count is read.
    // The count must stay at 3 and the window must stay shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_editor->opened.size(), 3u);
    EXPECT_TRUE(shownNormally());
}

TEST_F(AccessTest, TheAboutWindowShowsTheVersionAndEveryControlIsNamed)
{
    CTesmarinDlg& w = openWindow();
    w.command(control::kSystemAbout);
    CAboutDlg* about = nullptr;
    // The About window is found among the top-level widgets; if there are several, the last match
    // wins.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<CAboutDlg*>(widget))
            about = a;
    ASSERT_NE(about, nullptr);
    // The expected text is the language file's version template filled with the build-time
    // TESMARIN_VERSION.
    EXPECT_EQ(about->versionText(),
              ui::fillText(languageFileText("EXTRA_ABOUT_VERSION"), QStringLiteral(TESMARIN_VERSION)));
    // If the version were empty, only the template's fixed text would remain, so emptiness is
    // checked on its own.
    EXPECT_FALSE(QStringLiteral(TESMARIN_VERSION).isEmpty());
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(language);
        w.windowMessage(platform::languageMessage(std::uint32_t(language)));
        const std::vector<std::string> unnamed = unnamedControls(about);
        EXPECT_TRUE(unnamed.empty()) << "unnamed:\n" << tesmarin::test::listed(unnamed);
    }
    // Closed so it does not stay on screen as a top-level widget.
    about->close();
}

// The language is stored as the user's choice, as the program stores it.
class StoringLanguage final : public presentation::LanguageSettings
{
public:
    // Always returns the held id, never an empty optional, so a stored choice always exists.
    std::optional<std::uint32_t> languageId() override { return id; }
    bool setLanguageId(std::uint32_t langId) override
    {
        // While writable is false the setter refuses and leaves id unchanged; that is how a failed
        // store is simulated.
        if (!writable)
            return false;
        id = langId;
        return true;
    }
    // The id before any choice. The tests compare against it to see whether a write happened.
    std::uint32_t id = 0x0409;
    bool writable = true;
};

class LanguageChoiceTest : public AccessTest
{
protected:
    void SetUp() override
    {
        AccessTest::SetUp();
        // Built after the base set-up from the module folder's language files and m_stored, so
        // every language choice in these tests lands in m_stored.
        m_texts = std::make_unique<presentation::LanguageTexts>(m_paths.moduleFolder.toStdString(), m_stored);
    }
    StoringLanguage m_stored;
};

TEST_F(LanguageChoiceTest, TheMenusNameEachLanguageInItself)
{
    CTesmarinDlg& w = openWindow();
    QMenu* menu = w.buttonMenu();
    // Restore, Backup, the update, following the application in front and
    // its rules between separators, the language choice.
    ASSERT_EQ(menu->actions().size(), 8);
    // The eighth and last action is the language submenu.
    EXPECT_EQ(menu->actions()[7]->menu(), &w.languageMenu());
    QMenu* tray = w.trayIcon()->menu();
    EXPECT_TRUE(tray->actions().contains(w.languageMenu().menuAction()));
    // Before Exit, the last entry.
    EXPECT_EQ(tray->actions().indexOf(w.languageMenu().menuAction()), tray->actions().size() - 2);

    // refresh rebuilds the entries from the language files and the stored choice.
    w.languageMenu().refresh();
    const QList<QAction*> entries = w.languageMenu().actions();
    ASSERT_EQ(entries.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Entry i is labelled with language i's own EXTRA_LANGUAGE_NAME. Only entry 0 is checked,
        // the one that matches the initial stored id.
        EXPECT_EQ(entries[i]->text(), languageFileText("EXTRA_LANGUAGE_NAME", i));
        EXPECT_EQ(entries[i]->isChecked(), i == 0);
    }
    // Two distinct names, so the entries can be told apart.
    EXPECT_NE(entries[1]->text(), entries[2]->text());
    EXPECT_EQ(w.languageMenu().title(), languageFileText("EXTRA_LANGUAGE_MENU", 0));
}

TEST_F(LanguageChoiceTest, AChoiceIsStoredAndShownInEveryOpenWindowAtOnce)
{
    CTesmarinDlg& w = openWindow();
    w.command(control::kSystemAbout);
    CAboutDlg* about = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<CAboutDlg*>(widget))
            about = a;
    ASSERT_NE(about, nullptr);

    // Triggering entry 2 must store its id and relabel everything that is open at once: main
    // window buttons, tooltips, the About title, the application display name and accessible
    // names.
    w.languageMenu().actions()[2]->trigger();
    EXPECT_EQ(m_stored.id, 0x0804u);
    EXPECT_EQ(w.button(control::kProfile1)->text(), languageFileText("PROFILE_1", 2));
    EXPECT_EQ(w.button(control::kMinimize)->toolTip(), languageFileText("MAIN_MINIMIZE_PROMPT", 2));
    EXPECT_EQ(about->windowTitle(), languageFileText("LANG_ABOUT_TITLE", 2));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), languageFileText("EXTRA_PROGRAM_NAME", 2));
    EXPECT_EQ(accessible(controlOfKey(kEsc))->text(QAccessible::Name),
              languageFileText("IDS_KEYBOARD_ESC", 2));
    // Texts looked up later are in the chosen language too.
    w.languageMenu().refresh();
    EXPECT_TRUE(w.languageMenu().actions()[2]->isChecked());
    EXPECT_EQ(w.languageMenu().title(), languageFileText("EXTRA_LANGUAGE_MENU", 2));
    EXPECT_EQ(w.buttonMenu()->actions()[0]->text(), languageFileText("MENU_1", 2));
    // The store succeeded, so no prompt may appear.
    EXPECT_TRUE(m_prompter.prompts.empty());

    // A second choice must reach the still-open About window too.
    w.languageMenu().actions()[1]->trigger();
    EXPECT_EQ(m_stored.id, 0x0404u);
    EXPECT_EQ(about->windowTitle(), languageFileText("LANG_ABOUT_TITLE", 1));
    about->close();
}

TEST_F(LanguageChoiceTest, AChoiceThatCannotBeStoredHoldsForTheRunAndIsTold)
{
    CTesmarinDlg& w = openWindow();
    // Storing is made to fail before the choice.
    m_stored.writable = false;
    w.chooseLanguage(1);
    // The stored id is still the initial one, yet the texts below switch to language 1 for this
    // run.
    EXPECT_EQ(m_stored.id, 0x0409u);
    EXPECT_EQ(w.button(control::kProfile1)->text(), languageFileText("PROFILE_1", 1));
    EXPECT_EQ(w.buttonMenu()->actions()[0]->text(), languageFileText("MENU_1", 1));
    ASSERT_EQ(m_prompter.prompts.size(), 1u);
    // Exactly one prompt is shown, in the language just chosen.
    EXPECT_EQ(m_prompter.prompts[0].text, languageFileText("EXTRA_LANGUAGE_NOT_STORED", 1));
}

} // namespace
