// The profile that follows the application in front, as the user meets it:
// on/off in the tray menu and the window's menu, the tray's tooltip, and the
// rules window (by keyboard, named for screen readers, its file's troubles told).

#include "gui/accesswalk.h"
#include "scratchfolder.h"
#include "windowfixture.h"

#include "autoswitch/rulesfile.h"
#include "device/presence.h"
#include "platform/focuswatch.h"
#include "ui/common/uitexts.h"
#include "ui/profiles/autoswitch.h"
#include "ui/profiles/autoswitchmenu.h"
#include "ui/profiles/ruleswindow.h"
#include "widgets/trayicon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

namespace tesmarin::autoswitch {
// Defined in Rule's own namespace so gtest finds it through argument-dependent lookup and prints
// failing Rule comparisons as {application|title|profile}.
void PrintTo(const Rule& rule, std::ostream* out)
{
    *out << '{' << rule.application << '|' << rule.title << '|' << rule.profile << '}';
}
} // namespace tesmarin::autoswitch

using namespace tesmarin;
using namespace tesmarin::ui;
using namespace tesmarin::ui::test;

namespace {

// Builds a focused-window record marked as seen, with an app id and an optional title; the other
// fields keep their defaults.
autoswitch::FocusedWindow window(const char* appId, const char* title = "")
{
    autoswitch::FocusedWindow w;
    w.seen = true;
    w.appId = appId;
    w.title = title;
    return w;
}

// A desktop that lists its open windows.
class ListingWatch final : public platform::PushedFocusWatch
{
public:
    // The backend name the rules window must show, as the tab test checks.
    ListingWatch() : PushedFocusWatch(QStringLiteral("wlroots")) {}
    bool listsWindows() const override { return true; }
    std::vector<autoswitch::FocusedWindow> openWindows() const override
    {
        // The list repeats org.example.Game and includes the program's own id. The rule window
        // must drop both, and it offers the rest in an order other than the order listed here.
        return {window("org.example.Game"), window("org.tesmarin.Tesmarin"), window("editor"),
                window("org.example.Game")};
    }
};

std::string fileText(const std::filesystem::path& path)
{
    // If the file cannot be opened, the result is an empty string.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AutoSwitchTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The watch is installed before any window is created, so the window picks up m_watch.
        m_focusWatch = &m_watch;
        // The rules file lives inside the scratch folder, keeping each test's writes apart.
        m_rulesFile = m_folder.path() / "tesmarin" / "autoswitch.json";
    }

    CTesmarinDlg& windowWithKeyboard()
    {
        CTesmarinDlg& w = createWindow();
        w.showDeviceState(0, device::kTrayPresent);
        // Starting at profile index 0 makes the rule-driven switch to index 1 visible.
        w.activeProfile().set(0, ActiveProfile::Change::Told);
        return w;
    }

    CRulesDlg& openRules()
    {
        m_window->autoSwitchMenu().rules()->trigger();
        CRulesDlg* rules = m_window->rulesWindow();
        // EXPECT rather than ASSERT, because the helper returns a reference.
        EXPECT_TRUE(rules && QTest::qWaitForWindowActive(rules));
        return *rules;
    }

    // Runs `fill` on the rule window once it opens (it is modal), then
    // presses `start` that opens it.
    void withRuleWindow(QPushButton* start, const std::function<void(CRuleDlg&)>& fill)
    {
        // click() opens a modal window and does not return until that window closes. The
        // zero-delay timer runs this body inside the modal event loop, which is what lets the test
        // drive the window at all.
        QTimer::singleShot(0, [this, fill] {
            // A failing ASSERT here only returns from the lambda; the reject below then ends the
            // modal loop.
            ASSERT_TRUE(waitUntil([this] { return m_window->rulesWindow()->ruleWindow() != nullptr; }));
            CRuleDlg* rule = m_window->rulesWindow()->ruleWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(rule));
            fill(*rule);
            // A failed check leaves it open: it must not keep the test waiting.
            if (rule->isVisible())
                rule->reject();
        });
        start->click();
    }

    // Looks the key up in whatever language is current.
    QString text(const char* key) { return uiText(*m_texts, key); }

    tesmarin::test::ScratchFolder m_folder{"autoswitch-gui"};
    ListingWatch m_watch;
};

TEST_F(AutoSwitchTest, TheTrayMenuAndTheWindowsMenuTurnTheFollowingOnAndOffAlike)
{
    CTesmarinDlg& w = windowWithKeyboard();
    QAction* follow = w.autoSwitchMenu().follow();
    ASSERT_TRUE(w.trayIcon()->menu()->actions().contains(follow));
    ASSERT_TRUE(w.buttonMenu()->actions().contains(follow));
    EXPECT_TRUE(w.trayIcon()->menu()->actions().contains(w.autoSwitchMenu().rules()));
    EXPECT_EQ(follow->text(), text("EXTRA_AUTOSWITCH_FOLLOW"));
    // Following is on when the rules are fresh.
    EXPECT_TRUE(follow->isChecked());

    follow->trigger();
    EXPECT_FALSE(w.autoSwitch().rules().enabled);
    // Turning it off is written to the rules file at once.
    EXPECT_NE(fileText(m_rulesFile).find("\"enabled\": false"), std::string::npos);
    // While off, the tooltip keeps the tray description first and appends the off notice; once on
    // again, it is the description alone.
    EXPECT_TRUE(w.trayIcon()->toolTip().endsWith(text("EXTRA_AUTOSWITCH_TIP_OFF")));
    EXPECT_TRUE(w.trayIcon()->toolTip().startsWith(text("KEYBOARD_TRAY_DESC")));
    follow->trigger();
    EXPECT_TRUE(w.autoSwitch().rules().enabled);
    EXPECT_EQ(w.trayIcon()->toolTip(), text("KEYBOARD_TRAY_DESC"));
}

TEST_F(AutoSwitchTest, OnOffThatCannotBeKeptStaysAsItWasAndIsTold)
{
    // A file where its folder should be: nothing can be written there.
    std::ofstream(m_folder.path() / "tesmarin") << "not a folder";
    CTesmarinDlg& w = windowWithKeyboard();
    // The write fails because a file stands where the folder should be. Enabled stays true, the
    // action stays checked, and a prompt says so.
    w.autoSwitchMenu().follow()->trigger();
    EXPECT_TRUE(w.autoSwitch().rules().enabled);
    EXPECT_TRUE(w.autoSwitchMenu().follow()->isChecked());
    ASSERT_FALSE(m_prompter.prompts.empty());
}

TEST_F(AutoSwitchTest, TheTooltipNamesTheRuleOfTheLastSwitchAndASwitchWaitingForEdits)
{
    CTesmarinDlg& w = windowWithKeyboard();
    autoswitch::RuleSet rules;
    // Rule profiles count from 1 and activeProfile counts from 0: the Game rule's profile 2 shows
    // up as index 1, and the editor rule's 3 shows up as index 2.
    rules.rules = {{"org.example.Game", "", 2}, {"editor", "*.txt", 3}};
    ASSERT_TRUE(w.autoSwitch().setRules(rules).saved);
    m_watch.push(window("org.example.Game"));
    ASSERT_TRUE(waitUntil([&] { return w.activeProfile().profile() == 1; }));
    EXPECT_TRUE(w.trayIcon()->toolTip().endsWith(
        fillText(text("EXTRA_AUTOSWITCH_TIP_RULE"), QStringLiteral("org.example.Game"))))
        << w.trayIcon()->toolTip().toStdString();

    // While there are unsaved edits, a matching switch is held back as waiting rather than
    // applied.
    w.syncView().setChanged(true);
    m_watch.push(window("editor", "notes.txt"));
    ASSERT_TRUE(waitUntil([&] { return w.autoSwitch().engine().waiting().has_value(); }));
    EXPECT_TRUE(w.trayIcon()->toolTip().endsWith(
        fillText(text("EXTRA_AUTOSWITCH_TIP_WAITING"), ruleText("editor", "*.txt"))))
        << w.trayIcon()->toolTip().toStdString();
    // Even with the waiting rule named, the tooltip stays within the tray's character limit.
    EXPECT_LE(w.trayIcon()->toolTip().size(), widgets::kMaxTrayTooltipChars);
    w.syncView().setChanged(false);
    // Clearing the edits releases the held switch, taking the editor rule to index 2 without any
    // prompt.
    ASSERT_TRUE(waitUntil([&] { return w.activeProfile().profile() == 2; }));
    EXPECT_TRUE(m_prompter.prompts.empty());
}

TEST_F(AutoSwitchTest, TheRulesWindowIsNamedAndReachedByTabInEveryLanguage)
{
    windowWithKeyboard();
    CRulesDlg& rules = openRules();
    for (int language = 0; language < 3; ++language) {
        // Each language switch must retitle the open rules window and leave no control unnamed.
        m_window->chooseLanguage(language);
        EXPECT_EQ(rules.windowTitle(), uiText(*m_texts, "EXTRA_RULES_CAPTION", language));
        const auto unnamed = tesmarin::test::unnamedControls(&rules);
        EXPECT_TRUE(unnamed.empty()) << language << "\n" << tesmarin::test::listed(unnamed);
    }
    rules.list()->setFocus();
    const QList<QWidget*> cycle = tesmarin::test::tabCycle(&rules);
    const QSet<QWidget*> visited(cycle.begin(), cycle.end());
    // Compared as sets: the cycle from the list must reach every stop and nothing else.
    EXPECT_EQ(visited, tesmarin::test::tabStops(&rules));
    EXPECT_TRUE(rules.backendText().contains(QStringLiteral("wlroots"))) << rules.backendText().toStdString();
}

TEST_F(AutoSwitchTest, ARuleIsAddedFromTheOpenWindowsEditedMovedAndRemovedByKeyboard)
{
    windowWithKeyboard();
    CRulesDlg& rules = openRules();
    withRuleWindow(rules.button("add"), [](CRuleDlg& rule) {
        // The desktop's windows are offered, each once, the program's own not.
        QStringList offered;
        for (int i = 0; i < rule.application()->count(); ++i)
            offered.push_back(rule.application()->itemText(i));
        // Sorted this way, Down from the empty field selects "editor".
        EXPECT_EQ(offered, (QStringList{"editor", "org.example.Game"}));
        EXPECT_FALSE(rule.okButton()->isEnabled());
        QTest::keyClick(rule.application(), Qt::Key_Down); // the first offered
        rule.title()->setFocus();
        QTest::keyClicks(rule.title(), QStringLiteral("*.txt"));
        rule.profile()->setFocus();
        // One step down gives the profile 2 that the expected rule carries.
        QTest::keyClick(rule.profile(), Qt::Key_Down);
        // Return in the title field accepts the window.
        QTest::keyClick(rule.title(), Qt::Key_Return);
    });
    withRuleWindow(rules.button("add"), [](CRuleDlg& rule) {
        // A typed application that is not offered is kept as typed, with no title and profile 1.
        rule.application()->setEditText(QStringLiteral("game"));
        QTest::keyClick(rule.title(), Qt::Key_Return);
    });
    // Enabled, the kStay default, and the two rules in the order they were added. The saved file
    // must load back to the same set.
    const autoswitch::RuleSet expected{true, autoswitch::kStay, {{"editor", "*.txt", 2}, {"game", "", 1}}};
    EXPECT_EQ(m_window->autoSwitch().rules(), expected);
    EXPECT_EQ(autoswitch::loadRulesFile(m_rulesFile).rules, expected);
    ASSERT_EQ(rules.list()->topLevelItemCount(), 2);
    EXPECT_EQ(rules.list()->topLevelItem(0)->text(CRulesDlg::kTitleColumn), QStringLiteral("*.txt"));

    // The second selected: up, then Enter edits it.
    rules.list()->setFocus();
    // Alt+Up moves the selected second rule above the first.
    QTest::keyClick(rules.list(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(m_window->autoSwitch().rules().rules[0].application, "game");
    // The same zero-delay trick as withRuleWindow, because Return on the list opens the modal rule
    // window for editing.
    QTimer::singleShot(0, [this] {
        ASSERT_TRUE(waitUntil([this] { return m_window->rulesWindow()->ruleWindow() != nullptr; }));
        CRuleDlg* rule = m_window->rulesWindow()->ruleWindow();
        EXPECT_EQ(rule->application()->currentText(), QStringLiteral("game"));
        // Index 2 is profile 3, which is checked right after.
        rule->profile()->setCurrentIndex(2);
        rule->accept();
    });
    QTest::keyClick(rules.list(), Qt::Key_Return);
    EXPECT_EQ(m_window->autoSwitch().rules().rules[0].profile, 3);
    // Delete removes the selected rule, now the first; only the editor rule remains.
    QTest::keyClick(rules.list(), Qt::Key_Delete);
    EXPECT_EQ(m_window->autoSwitch().rules().rules, (std::vector<autoswitch::Rule>{{"editor", "*.txt", 2}}));

    // The default and on/off.
    rules.defaultBox()->setFocus();
    // One step down moves the default from kStay to profile 1.
    QTest::keyClick(rules.defaultBox(), Qt::Key_Down);
    EXPECT_EQ(m_window->autoSwitch().rules().defaultProfile, 1);
    rules.followBox()->setFocus();
    QTest::keyClick(rules.followBox(), Qt::Key_Space);
    // The checkbox and the menu action stay in step.
    EXPECT_FALSE(m_window->autoSwitch().rules().enabled);
    EXPECT_FALSE(m_window->autoSwitchMenu().follow()->isChecked());
}

TEST_F(AutoSwitchTest, ThePickerTakesTheNextWindowInFrontThatIsNotTheProgramsOwn)
{
    windowWithKeyboard();
    CRulesDlg& rules = openRules();
    withRuleWindow(rules.button("add"), [this](CRuleDlg& rule) {
        ASSERT_TRUE(rule.pickButton()->isEnabled());
        rule.pickButton()->setFocus();
        // Space starts picking. The program's own window and an empty focus report leave picking
        // on.
        QTest::keyClick(rule.pickButton(), Qt::Key_Space);
        EXPECT_TRUE(rule.isPicking());
        m_watch.push(window("org.tesmarin.Tesmarin"));
        m_watch.push(autoswitch::FocusedWindow{}); // nothing in front
        EXPECT_TRUE(rule.isPicking());
        // An X11-style record with no app id: its window class becomes the application, and the
        // pick then ends.
        autoswitch::FocusedWindow x11;
        x11.seen = true;
        x11.wmClass = "Gimp";
        x11.wmInstance = "gimp";
        m_watch.push(x11);
        EXPECT_FALSE(rule.isPicking());
        EXPECT_EQ(rule.application()->currentText(), QStringLiteral("Gimp"));
        rule.accept();
    });
    ASSERT_EQ(m_window->autoSwitch().rules().rules.size(), 1u);
    EXPECT_EQ(m_window->autoSwitch().rules().rules[0].application, "Gimp");
}

TEST_F(AutoSwitchTest, ADamagedRulesFileIsToldAndTheSaveThatKeepsItAsideSaysWhere)
{
    std::filesystem::create_directories(m_rulesFile.parent_path());
    // The application is a number, not a string, so the file counts as damaged.
    std::ofstream(m_rulesFile) << "{ \"rules\": [ { \"application\": 7 } ] }";
    windowWithKeyboard();
    CRulesDlg& rules = openRules();
    // Only the template's text before %s is compared, because what fills the placeholder is not
    // fixed here.
    EXPECT_TRUE(rules.notice().startsWith(text("EXTRA_RULES_DAMAGED").section(QStringLiteral("%s"), 0, 0)))
        << rules.notice().toStdString();
    // Toggling saves the rules, and the save first keeps the damaged file aside under a .damaged
    // suffix with its content unchanged.
    rules.followBox()->click();
    std::filesystem::path kept = m_rulesFile;
    kept += ".damaged";
    EXPECT_EQ(fileText(kept), "{ \"rules\": [ { \"application\": 7 } ] }");
    // The notice gives that path in the platform's native form.
    EXPECT_EQ(rules.notice(), fillText(text("EXTRA_RULES_KEPT_ASIDE"), nativePath(kept)));
    EXPECT_EQ(m_window->autoSwitch().keptAside(), kept);
}

} // namespace
