// The rules window through a real X server (Xvfb), typed by xdotool as a
// person without a mouse would: its accelerators open the rule window, the
// fields take the typed application and profile, Tab goes round the fields
// and buttons in the order they are read, Enter keeps the rule.

#include "gui/emulatedprogram.h"
#include "platform/messages.h"
#include "ui/profiles/autoswitch.h"
#include "ui/profiles/ruleswindow.h"
#include "xdotool.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::ui;
using namespace tesmarin::ui::test;

namespace {

// The rule window's field that holds the keyboard focus, by name.
QString focusedField(const CRuleDlg& rule)
{
    const QWidget* focus = QApplication::focusWidget();
    const std::pair<const QWidget*, const char*> fields[] = {
        {rule.application(), "application"}, {rule.pickButton(), "pick"}, {rule.title(), "title"},
        {rule.profile(), "profile"},         {rule.okButton(), "ok"},     {rule.cancelButton(), "cancel"}};
    for (const auto& [field, name] : fields)
        if (focus && (focus == field || field->isAncestorOf(focus)))
            return QString::fromLatin1(name);
    return focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing");
}

// Where each Tab typed through the X server takes the focus, from the field
// that has it: "application > pick > ...".
QString tabWalk(const CRuleDlg& rule, int tabs)
{
    QStringList walk{focusedField(rule)};
    for (int i = 0; i < tabs; ++i) {
        if (xdotool({"key", "Tab"}) != 0)
            break;
        waitUntil([&] { return focusedField(rule) != walk.back(); }, 2000);
        walk.push_back(focusedField(rule));
    }
    return walk.join(QStringLiteral(" > "));
}

TEST(RealRules, ARuleIsAddedByKeyboardThroughTheRulesWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
    ASSERT_FALSE(xdotoolProgram().isEmpty()) << "xdotool is needed (scripts/setup installs it)";
    EmulatedProgram program;
    ASSERT_TRUE(program.start());
    CTesmarinDlg& w = program.window();
    ASSERT_TRUE(
        waitUntil([&] { return w.isInitDone() && keyboardPresent(w) && !w.jobs().isRunning(); }, 10000));
    w.openRules();
    CRulesDlg* rules = w.rulesWindow();
    ASSERT_NE(rules, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rules));
    ASSERT_TRUE(pointInto(*rules));
    // Typed keys go to the window the program holds active, which a loaded
    // machine makes it a moment after the pointer is in.
    ASSERT_TRUE(QTest::qWaitForWindowActive(rules));

    // The rule window is modal: it is typed into from inside its own loop,
    // once it shows (looked for, not waited for, as nothing may block there).
    bool typed = false;
    QString walk, expectedWalk;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        CRuleDlg* rule = rules->ruleWindow();
        if (!rule || !rule->isVisible() || !rule->windowHandle() || !rule->windowHandle()->isExposed())
            return;
        look.stop();
        // Should a key not have arrived, the window must not keep the test waiting.
        QTimer::singleShot(5000, rule, &CRuleDlg::reject);
        if (!pointInto(*rule) || !QTest::qWaitForWindowActive(rule) ||
            xdotool({"type", "--delay", "20", "org.example.Game"}) != 0)
            return;
        // Once round the window (OK takes the focus once there is an
        // application), the buttons as they stand from left to right.
        const bool okFirst =
            rule->okButton()->mapToGlobal(QPoint()).x() < rule->cancelButton()->mapToGlobal(QPoint()).x();
        expectedWalk = QStringLiteral("application > pick > title > profile > %1 > application")
                           .arg(okFirst ? "ok > cancel" : "cancel > ok");
        walk = tabWalk(*rule, 6);
        typed = walk == expectedWalk && xdotool({"key", "--delay", "50", "alt+r", "Down", "Return"}) == 0;
    });
    look.start();
    ASSERT_EQ(xdotool({"key", "alt+a"}), 0);
    const bool kept = waitUntil([&] { return !w.autoSwitch().rules().rules.empty(); }, 10000);
    EXPECT_EQ(walk, expectedWalk);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(typed);
    const autoswitch::Rule expected{"org.example.Game", "", 2};
    EXPECT_EQ(w.autoSwitch().rules().rules, std::vector<autoswitch::Rule>{expected});
    EXPECT_TRUE(rules->isVisible()); // Enter closed the rule window only
}

} // namespace
