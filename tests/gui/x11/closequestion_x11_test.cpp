// The main window's close button clicked through a real X server (Xvfb) by
// xdotool while changes are not applied: the program asks before it ends,
// and Cancel keeps it running.

#include "gui/emulatedprogram.h"
#include "gui/languagefile.h"
#include "platform/messages.h"
#include "ui/common/controlids.h"
#include "xdotool.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::ui;
using namespace tesmarin::ui::test;

namespace {

// A click of the pointer in the middle of the button, as a person makes it.
bool clickThroughServer(const QWidget& button)
{
    const QPoint centre = button.mapToGlobal(button.rect().center());
    return xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}) ==
           0;
}

TEST(RealClose, TheCloseButtonAsksBeforeChangesNotAppliedAreLost)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
    ASSERT_FALSE(xdotoolProgram().isEmpty()) << "xdotool is needed (scripts/setup installs it)";
    EmulatedProgram program;
    ASSERT_TRUE(program.start());
    CTesmarinDlg& w = program.window();
    ASSERT_TRUE(
        waitUntil([&] { return w.isInitDone() && keyboardPresent(w) && !w.jobs().isRunning(); }, 10000));
    w.windowMessage(platform::kOpenHandshake);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.syncView().setChanged(true);
    QSignalSpy finished(&w, &CTesmarinDlg::exitFinished);

    program.prompter.applyChoices = {ApplyChoice::Cancel};
    ASSERT_TRUE(clickThroughServer(*w.button(control::kClose)));
    ASSERT_TRUE(waitUntil([&] { return !program.prompter.applyQuestions.empty(); }));
    EXPECT_EQ(program.prompter.applyQuestions[0].text, languageFileText("EXTRA_CLOSE_UNAPPLIED"));
    QTest::qWait(200);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.syncView().isChanged());

    program.prompter.applyChoices = {ApplyChoice::Discard};
    ASSERT_TRUE(clickThroughServer(*w.button(control::kClose)));
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(program.prompter.applyQuestions.size(), 2u);
}

} // namespace
