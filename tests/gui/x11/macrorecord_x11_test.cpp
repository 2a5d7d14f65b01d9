// Recording a macro through a real X server: xdotool types into the key
// editor with fixed pauses while the UI thread is busy, and the recorded
// delays are the pauses as the server timed them, not when the UI thread
// got round to the keys. Runs under xvfb-run with Qt's xcb platform.

#include "gui/editorfixture.h"
#include "widgets/reportlist.h"
#include "xdotool.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using model::KeyDirection;
using ui::MacroPage;
using ui::Tesmarin_DlgComposite;

namespace {

// How far a recorded pause may lie below the pause xdotool made, and above
// it: a loaded machine can stretch xdotool's own pauses, never shorten them.
constexpr std::int64_t kBelowMs = 15;
constexpr std::int64_t kAboveMs = 60;

// Notes the server's time of every key event that reaches a window, before
// the recorder sees it.
class StampObserver final : public QObject
{
public:
    explicit StampObserver(QWindow* window) : m_window(window) { qApp->installEventFilter(this); }
    ~StampObserver() override { qApp->removeEventFilter(this); }
    std::vector<std::uint64_t> stamps;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            watched == m_window && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            stamps.push_back(static_cast<QKeyEvent*>(event)->timestamp());
        return false;
    }

private:
    QWindow* m_window;
};

class RealRecording : public EditorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
        ASSERT_FALSE(xdotoolProgram().isEmpty()) << "xdotool is needed (scripts/setup installs it)";
        EditorFixture::SetUp();
        if (HasFatalFailure())
            return;
        open(controlOf(kA));
        click(Tesmarin_DlgComposite::kMacroPage);
        click(MacroPage::kAdd);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_editor));
        m_editor->activateWindow();
        ASSERT_TRUE(pointInto(*m_editor));
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_editor));
    }

    MacroPage& page() const { return m_editor->macroPage(); }
};

TEST_F(RealRecording, DelaysAreThePausesAsTheServerTimedThemWhileTheUiWasBusy)
{
    page().recordDelayBox()->click();
    ASSERT_TRUE(page().recordsDelays());
    click(MacroPage::kRecord);
    ASSERT_TRUE(page().isRecording());
    // Installed after the recorder's filter, so it sees each key first.
    StampObserver observer(m_editor->windowHandle());

    // A then B with pauses of 200, 300 and 150 ms between the four events.
    QProcess typing;
    typing.start(xdotoolProgram(), {"keydown", "a", "sleep", "0.2", "keyup", "a", "sleep", "0.3", "keydown",
                                    "b", "sleep", "0.15", "keyup", "b"});
    ASSERT_TRUE(typing.waitForStarted());
    // The UI thread is busy for longer than the typing takes: every key waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(typing.waitForFinished(5000));
    ASSERT_EQ(typing.exitCode(), 0);
    ASSERT_TRUE(waitUntil([this] { return page().events().events().size() >= 4; }));
    click(MacroPage::kRecord);

    const std::vector<model::MacroEvent> events = page().events().events();
    ASSERT_EQ(events.size(), 4u);
    const std::pair<model::KeyId, KeyDirection> expected[] = {
        {kA, KeyDirection::Down}, {kA, KeyDirection::Up}, {kB, KeyDirection::Down}, {kB, KeyDirection::Up}};
    const std::int64_t pauses[] = {200, 300, 150, 0};
    ASSERT_EQ(observer.stamps.size(), 4u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].key, expected[i].first);
        EXPECT_EQ(events[i].direction, expected[i].second);
        // The time between the two events as the server stamped them, which
        // is the pause xdotool made, in the keyboard's 10 ms steps.
        const std::uint64_t stamped = i + 1 < 4 ? observer.stamps[i + 1] - observer.stamps[i] : 0;
        EXPECT_EQ(events[i].delayMs, stamped - stamped % 10);
        EXPECT_GE(std::int64_t(events[i].delayMs), pauses[i] - kBelowMs - 9);
        EXPECT_LE(std::int64_t(events[i].delayMs), pauses[i] + (i + 1 < 4 ? kAboveMs : 0));
    }

    // Applied, the key plays the recorded macro.
    click(Tesmarin_DlgComposite::kOk);
    std::lock_guard lock(m_program.images.imageLock());
    const model::ProfileImage& image = m_program.images.editImage();
    ASSERT_EQ(image.macros().size(), 1u);
    EXPECT_EQ(image.macros()[0].eventCount, 4);
    EXPECT_EQ(image.macros()[0].events[1].delayMs, events[1].delayMs);
    const model::KeyAssignment* a = image.recordAt(0, int(model::rowOf(kA)));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, model::AssignmentKind::PlayMacro);
    EXPECT_EQ(a->value, image.macros()[0].macroId);
}

} // namespace
