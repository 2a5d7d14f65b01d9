// The rules window through a real X server (Xvfb), typed by xdotool as a
// person without a mouse would: its accelerators open the rule window, the
// fields take the typed application and profile, Enter keeps the rule.

#include "gui/emulatedprogram.h"
#include "platform/messages.h"
#include "ui/profiles/autoswitch.h"
#include "ui/profiles/ruleswindow.h"
#include "xdotool.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::ui;
using namespace tesmarin::ui::test;

namespace {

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

    // The rule window is modal: it is typed into from inside its own loop,
    // once it shows (looked for, not waited for, as nothing may block there).
    bool typed = false;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        CRuleDlg* rule = rules->ruleWindow();
        if (!rule || !rule->isVisible() || !rule->windowHandle() || !rule->windowHandle()->isExposed())
            return;
        look.stop();
        typed = pointInto(*rule) && xdotool({"type", "--delay", "20", "org.example.Game"}) == 0 &&
                xdotool({"key", "--delay", "50", "alt+r", "Down", "Return"}) == 0;
        // Should a key not have arrived, the window must not keep the test waiting.
        QTimer::singleShot(5000, rule, &CRuleDlg::reject);
    });
    look.start();
    ASSERT_EQ(xdotool({"key", "alt+a"}), 0);
    ASSERT_TRUE(waitUntil([&] { return !w.autoSwitch().rules().rules.empty(); }, 10000));
    EXPECT_TRUE(typed);
    const autoswitch::Rule expected{"org.example.Game", "", 2};
    EXPECT_EQ(w.autoSwitch().rules().rules, std::vector<autoswitch::Rule>{expected});
    EXPECT_TRUE(rules->isVisible()); // Enter closed the rule window only
}

} // namespace
