// The main window against a fake keyboard side: start-up, the window
// messages, the buttons, the calls the window makes of its keyboard side, and
// keyboard work kept off the UI thread.

#include "gui/languagefile.h"
#include "windowfixture.h"

#include "device/presence.h"
#include "model/keybuttons.h"
#include "model/keycatalog.h"
#include "platform/messages.h"
#include "ui/common/controlids.h"
#include "ui/main/aboutdlg.h"
#include "widgets/trayicon.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using namespace tesmarin;
using namespace tesmarin::ui;
using namespace tesmarin::ui::test;
using platform::WindowMessage;

namespace {

// The About window while one is open.
CAboutDlg* aboutWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* about = qobject_cast<CAboutDlg*>(widget))
            return about;
    return nullptr;
}

// The control of G1 ... G9.
int gKey(int n)
{
    return model::gKeyControls()[std::size_t(n - 1)];
}

int controlOfRow(std::size_t row)
{
    for (const auto& k : model::keyButtons())
        if (model::rowOf(k.keyId) == row)
            return k.controlId;
    return -1;
}

TEST_F(WindowTest, StartsHiddenWithTheTrayIconAndTheDefaultProfileName)
{
    CTesmarinDlg& w = createWindow();
    EXPECT_FALSE(shownNormally());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // No notification area: the window waits minimised, reachable from the taskbar.
        EXPECT_TRUE(w.isMinimized());
        EXPECT_FALSE(w.windowFlags().testFlag(Qt::Tool));
    }
    EXPECT_EQ(m_deviceLinkStarts, 1);
    EXPECT_EQ(m_readyMarks, 1);
    ASSERT_NE(w.trayIcon(), nullptr);
    EXPECT_EQ(w.trayIcon()->currentIcon(), widgets::kIconNoKeyboard);
    EXPECT_EQ(w.trayIcon()->toolTip(), languageFileText("KEYBOARD_TRAY_DESC").left(127));
    EXPECT_EQ(w.button(control::kProfileManager)->text(), languageFileText("DEFAULT_PROFILE_NAME"));
    EXPECT_EQ(w.button(control::kProfileManager)->toolTip(),
              languageFileText("PROFILE_TIP") + languageFileText("DEFAULT_PROFILE_NAME"));
    EXPECT_FALSE(w.button(control::kApply)->isEnabled());
    EXPECT_EQ(w.windowTitle(), languageFileText("MAIN_CAPTION"));
    // The keyboard's presence reaches the tray.
    fromDeviceThread([&] { m_listener->showDeviceState(0, device::kTrayPresent); });
    EXPECT_TRUE(waitUntil([&] { return w.trayIcon()->currentIcon() == widgets::kIconKeyboard; }));
    // Open shows the window now.
    w.command(control::kCommandOpen);
    EXPECT_TRUE(shownNormally());
}

TEST_F(WindowTest, ControlsTakeTheirPlacesLooksAndCaptions)
{
    CTesmarinDlg& w = createWindow();
    EXPECT_EQ(w.size(), w.background().size());
    // Every key button has a place of its own in the skin.
    for (const auto& k : model::keyButtons())
        EXPECT_GT(w.button(k.controlId)->width(), 1) << k.controlId;
    for (int id : model::gKeyControls())
        EXPECT_GT(w.button(id)->width(), 1) << id;
    EXPECT_TRUE(w.button(gKey(1))->isEnabled());
    EXPECT_FALSE(w.button(control::kG6)->isEnabled()); // G6-G9 take no clicks
    EXPECT_FALSE(w.button(control::kBank)->isEnabled());
    EXPECT_TRUE(w.button(control::kVersion)->text().isEmpty());
    EXPECT_FALSE(w.button(control::kVersion)->isEnabled());
    // Captions of the language, centred, in the caption colours.
    EXPECT_EQ(w.button(control::kProfile1)->text(), languageFileText("PROFILE_1"));
    EXPECT_EQ(w.button(control::kApply)->text(), languageFileText("PROFILE_APPLY"));
    EXPECT_EQ(w.button(control::kCancel)->text(), languageFileText("PROFILE_CANCLE"));
    EXPECT_EQ(w.button(control::kProfile1)->captionStyle().alignment, Qt::AlignCenter);
    // Tooltips.
    EXPECT_EQ(w.button(control::kHelp)->toolTip(), languageFileText("MAIN_HELP_PROMPT"));
    EXPECT_EQ(w.button(control::kClose)->toolTip(), languageFileText("MAIN_CLOSE_PROMPT"));
    EXPECT_TRUE(w.button(control::kMainLink)->toolTip().startsWith(QStringLiteral("http")));
    // Key buttons: marked look is the disable picture, disabled look the
    // normal one darkened (TheGKeysWithoutClicksLookDisabled).
    const auto& looks = w.button(gKey(1))->looks();
    EXPECT_NE(looks.disabled.cacheKey(), looks.normal.cacheKey());
    EXPECT_NE(looks.selected.cacheKey(), looks.normal.cacheKey());
    // The busy picture waits hidden.
    EXPECT_FALSE(w.busy().picture()->isVisible());
}

TEST_F(WindowTest, ProfileMessageLoadsTheKeyboardsProfile)
{
    CTesmarinDlg& w = createWindow();
    const int aRow = 0x01E;
    m_keyboard->setActiveProfile(1);
    m_keyboard->setRecord(1, aRow, true);
    m_keyboard->setRecord(1, 256 + 2, true); // G3 in bank A
    w.syncView().setChanged(true);
    fromDeviceThread([&] { m_listener->profileMessage(); });
    EXPECT_EQ(m_keyboard->calls().front(), "sync");
    EXPECT_TRUE(m_keyboard->ranOnlyOffThread(QThread::currentThreadId()));
    EXPECT_FALSE(w.syncView().isChanged());
    EXPECT_FALSE(w.button(control::kApply)->isEnabled());
    EXPECT_TRUE(w.button(control::kProfile1 + 1)->isSelected());
    EXPECT_FALSE(w.button(control::kProfile1)->isSelected());
    EXPECT_EQ(w.activeProfile().lastKnown(), 1);
    EXPECT_TRUE(w.button(controlOfRow(aRow))->isSelected());
    EXPECT_TRUE(w.button(gKey(3))->isSelected());
    EXPECT_FALSE(w.button(gKey(2))->isSelected());
    EXPECT_EQ(w.button(control::kProfileManager)->text(), languageFileText("PROFILE_2"));
}

TEST_F(WindowTest, ProfileMessageWithAProfileOutsideTheThreeLeavesTheButtons)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(2);
    fromDeviceThread([&] { m_listener->profileMessage(); });
    ASSERT_TRUE(w.button(control::kProfile1 + 2)->isSelected());
    m_keyboard->setActiveProfile(5);
    fromDeviceThread([&] { m_listener->profileMessage(); });
    EXPECT_TRUE(w.button(control::kProfile1 + 2)->isSelected());
    EXPECT_EQ(w.activeProfile().lastKnown(), 2);
}

TEST_F(WindowTest, ProfileButtonsSwitchOffTheUiThreadAndShowWhatTheSwitchGave)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(0);
    fromDeviceThread([&] { m_listener->profileMessage(); });
    const int slot = 0x01E;
    m_keyboard->setRecord(1, slot, true);

    // Refused (the editor is open, say): the window stays on its profile.
    m_keyboard->setSwitchResult(0);
    w.command(control::kProfile1 + 1);
    w.jobs().waitForJobs();
    EXPECT_EQ(m_keyboard->calls().back(), "switch 1");
    EXPECT_TRUE(w.button(control::kProfile1)->isSelected());
    EXPECT_FALSE(w.button(controlOfRow(slot))->isSelected());

    m_keyboard->setSwitchResult(1);
    w.command(control::kProfile1 + 1);
    w.jobs().waitForJobs();
    EXPECT_EQ(m_keyboard->calls().back(), "switch 1");
    EXPECT_TRUE(m_keyboard->ranOnlyOffThread(QThread::currentThreadId()));
    EXPECT_TRUE(w.button(control::kProfile1 + 1)->isSelected());
    EXPECT_FALSE(w.button(control::kProfile1)->isSelected());
    EXPECT_TRUE(w.button(controlOfRow(slot))->isSelected()); // the marks of profile 2
    EXPECT_EQ(w.activeProfile().profile(), 1);
    EXPECT_EQ(w.activeProfile().lastKnown(), 1);
}

TEST_F(WindowTest, SelectingTheActiveProfileDoesNotSwitch)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(1);
    fromDeviceThread([&] { m_listener->profileMessage(); });
    w.command(control::kProfile1 + 1);
    w.jobs().waitForJobs();
    const auto calls = m_keyboard->calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("switch", 0) == 0; }),
              0);
    EXPECT_EQ(w.activeProfile().lastKnown(), 1);
}

TEST_F(WindowTest, DefaultClearsTheActiveProfilesKeysAndApplies)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(2);
    m_keyboard->setRecord(2, 0x01E, true);
    m_keyboard->setRecord(2, 256, true);
    fromDeviceThread([&] { m_listener->profileMessage(); });
    ASSERT_TRUE(w.button(gKey(1))->isSelected());

    m_prompter.answers = {false};
    w.command(control::kDefault);
    w.jobs().waitForJobs();
    EXPECT_EQ(m_keyboard->calls(), std::vector<std::string>{"sync"}); // No: nothing happens

    m_prompter.answers = {true};
    w.command(control::kDefault);
    w.jobs().waitForJobs();
    EXPECT_EQ(m_prompter.prompts.back().text, languageFileText("MAIN_PROMPT_DEFAULT"));
    EXPECT_EQ(m_keyboard->calls(), (std::vector<std::string>{"sync", "clear 2", "apply changed"}));
    const auto cleared = m_keyboard->cleared();
    EXPECT_EQ(cleared.size(), 9u + model::KeyButtonCount);
    EXPECT_EQ(cleared.front(), 256); // G1 of bank A
    EXPECT_FALSE(w.button(gKey(1))->isSelected());
    EXPECT_FALSE(w.button(controlOfRow(0x01E))->isSelected());
}

TEST_F(WindowTest, DefaultWithTheProfileUnknownTouchesNothing)
{
    CTesmarinDlg& w = createWindow();
    m_prompter.answers = {true};
    w.command(control::kDefault);
    w.jobs().waitForJobs();
    EXPECT_TRUE(m_keyboard->calls().empty());
    EXPECT_FALSE(w.syncView().isChanged());
}

TEST_F(WindowTest, BusyPictureAnimatesAndInputIsHeldWhileApplyRuns)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(0);
    w.showDeviceState(0, device::kTrayPresent);
    w.command(control::kCommandOpen);
    ASSERT_TRUE(shownNormally());
    m_keyboard->setTransferTime(std::chrono::milliseconds(400));
    w.syncView().setChanged(true);
    const int firstFrame = w.busy().frame();
    w.command(control::kApply);
    ASSERT_TRUE(waitUntil([&] { return w.busy().picture()->isVisible(); }));
    // The UI thread keeps running its timers: the frames move on.
    EXPECT_TRUE(waitUntil([&] { return (w.busy().frame() - firstFrame + 10) % 10 >= 3; }, 2000));
    // Clicks meanwhile are held: nothing happens while the transfer runs, then
    // they are delivered in the order they were made.
    QTest::mouseClick(w.button(control::kProfile1 + 1), Qt::LeftButton);
    QTest::mouseClick(w.button(control::kProfile1 + 2), Qt::LeftButton);
    EXPECT_EQ(w.jobs().heldInputCount(), 4); // two presses, two releases
    EXPECT_EQ(m_keyboard->calls(), std::vector<std::string>{"apply changed"});
    EXPECT_TRUE(w.busy().picture()->isVisible());
    m_keyboard->setTransferTime(std::chrono::milliseconds(0));
    w.jobs().waitForJobs();
    EXPECT_FALSE(w.busy().picture()->isVisible());
    EXPECT_EQ(m_keyboard->calls(), (std::vector<std::string>{"apply changed", "switch 1", "switch 2"}));
    EXPECT_TRUE(w.button(control::kProfile1 + 2)->isSelected());
    EXPECT_EQ(w.jobs().heldInputCount(), 0);
}

TEST_F(WindowTest, DeviceMessagesDuringATransferAreHandledAfterItInOrder)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(0);
    m_keyboard->setTransferTime(std::chrono::milliseconds(200));
    w.syncView().setChanged(true);
    w.command(control::kApply);
    ASSERT_TRUE(w.jobs().isRunning());
    std::atomic<bool> profileHandled{false};
    std::thread presence([&] {
        m_listener->profileMessage();
        profileHandled = true;
    });
    ASSERT_TRUE(waitUntil([&] { return profileHandled.load(); }));
    presence.join();
    const auto calls = m_keyboard->calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"apply changed", "sync"}));
}

TEST_F(WindowTest, ReportRateMarksTheChoiceAndWritesItForTheLightingProfile)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(2);
    fromDeviceThread([&] { m_listener->profileMessage(); });
    w.command(control::kReport3);
    w.jobs().waitForJobs();
    EXPECT_TRUE(w.button(control::kReport3)->isSelected());
    EXPECT_FALSE(w.button(control::kReport1)->isSelected());
    // The lighting panel writes it (byte 15 of the lighting record), for the
    // profile it shows; its test watches the write reach the keyboard.
    EXPECT_EQ(w.lightingPanel().reportRate(), 2);
    EXPECT_EQ(w.lightingPanel().model().profile(), 2);
}

TEST_F(WindowTest, FlipTogglesPersistsAndSwapsFunctionAndDKeys)
{
    m_settings.setText(QStringLiteral("PROFILES"), QStringLiteral("Flip"), QStringLiteral("7"));
    CTesmarinDlg& w = createWindow();
    // Any stored number other than 0 counts as on.
    EXPECT_FALSE(w.button(control::kF1)->isEnabled());
    EXPECT_TRUE(w.button(control::kD1)->isEnabled());
    w.command(control::kFlip1);
    EXPECT_EQ(m_settings.text(QStringLiteral("PROFILES"), QStringLiteral("Flip"), {}), QStringLiteral("0"));
    EXPECT_TRUE(w.button(control::kF1)->isEnabled());
    EXPECT_FALSE(w.button(control::kD1)->isEnabled());
    w.command(control::kFlip2);
    EXPECT_EQ(m_settings.text(QStringLiteral("PROFILES"), QStringLiteral("Flip"), {}), QStringLiteral("1"));
    // A click on D1 assigns nothing.
    w.command(control::kD1);
    EXPECT_EQ(m_editor, nullptr);
}

// D1-D6 have no place in the skin: with the flip on they show where F1-F4
// are, six caps across that row, and never at the window's corner, where
// they would swallow the presses that drag the window.
TEST_F(WindowTest, TheFlipShowsTheDKeysInTheRowOfF1ToF4)
{
    m_settings.setText(QStringLiteral("PROFILES"), QStringLiteral("Flip"), QStringLiteral("1"));
    CTesmarinDlg& w = createWindow();
    w.showDeviceState(0, device::kTrayPresent);
    w.command(control::kCommandOpen);
    ASSERT_TRUE(shownNormally());
    const QRect row = w.button(control::kF1)->geometry() | w.button(control::kF1 + 3)->geometry();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(w.button(control::kF1 + i)->isVisible()) << i;
    for (int i = 0; i < 6; ++i) {
        const widgets::CImageButton* d = w.button(control::kD1 + i);
        EXPECT_TRUE(d->isVisible() && d->isEnabled()) << i;
        EXPECT_TRUE(row.contains(d->geometry())) << i;
        EXPECT_EQ(d->text(), QStringLiteral("D%1").arg(i + 1));
        EXPECT_EQ(w.childAt(d->geometry().center()), d) << i;
        if (i > 0) {
            EXPECT_GT(d->x(), w.button(control::kD1 + i - 1)->geometry().right()) << i;
        }
    }
    for (const QPoint corner : {QPoint(1, 1), QPoint(50, 15), QPoint(99, 29)}) {
        const QWidget* under = w.childAt(corner);
        for (int i = 0; i < 6; ++i)
            EXPECT_NE(under, w.button(control::kD1 + i)) << corner.x() << "," << corner.y();
    }
    w.command(control::kFlip1);
    EXPECT_TRUE(w.button(control::kF1)->isVisible());
    EXPECT_FALSE(w.button(control::kD1)->isVisible());
}

// G6-G9 take no clicks, and look it: drawn darker than G1-G5.
TEST_F(WindowTest, TheGKeysWithoutClicksLookDisabled)
{
    CTesmarinDlg& w = createWindow();
    const auto face = [&w](int g) { return w.button(gKey(g))->grab().toImage(); };
    const auto brightness = [](const QImage& image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qGray(image.pixel(x, y));
        return double(sum) / double(image.width() * image.height());
    };
    EXPECT_TRUE(w.button(gKey(1))->isEnabled());
    EXPECT_FALSE(w.button(gKey(6))->isEnabled());
    EXPECT_LT(brightness(face(6)), 0.8 * brightness(face(1)));
    EXPECT_LT(brightness(face(9)), 0.8 * brightness(face(5)));
}

TEST_F(WindowTest, EnterAndEscapeDoNothingAndCloseOnlyHides)
{
    CTesmarinDlg& w = createWindow();
    QSignalSpy exits(&w, &CTesmarinDlg::exitFinished);
    w.showDeviceState(0, device::kTrayPresent);
    w.postWindowMessage(platform::kOpenHandshake);
    ASSERT_TRUE(waitUntil([&] { return shownNormally(); }));
    w.syncView().setChanged(true);
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Enter);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownNormally());
    EXPECT_TRUE(m_keyboard->calls().empty()); // no Apply
    w.close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(shownNormally());
    w.command(control::kCommandOpen);
    w.command(control::kCancel);
    EXPECT_FALSE(shownNormally());
    EXPECT_EQ(exits.count(), 0);
}

TEST_F(WindowTest, OkAppliesThenHides)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(0);
    w.showDeviceState(0, device::kTrayPresent);
    w.command(control::kCommandOpen);
    w.syncView().setChanged(true);
    w.command(control::kOk);
    EXPECT_TRUE(shownNormally()); // until Apply has run
    w.jobs().waitForJobs();
    EXPECT_EQ(m_keyboard->calls(), std::vector<std::string>{"apply changed"});
    EXPECT_FALSE(shownNormally());
}

TEST_F(WindowTest, OpenWithoutAKeyboardShowsTheNoDeviceMessage)
{
    CTesmarinDlg& w = createWindow();
    w.windowMessage(platform::kOpenHandshake);
    EXPECT_FALSE(shownNormally());
    ASSERT_EQ(m_prompter.prompts.size(), 1u);
    EXPECT_EQ(m_prompter.prompts[0].text, languageFileText("MAIN_NO_DEVICE_PROMPT"));
    EXPECT_FALSE(m_prompter.prompts[0].withOwner);
}

TEST_F(WindowTest, TrayOpenShowsTheWindowOnlyWithAKeyboard)
{
    CTesmarinDlg& w = createWindow();
    // A double-click on the icon sends Open, as the menu's first item does.
    emit w.trayIcon()->command(widgets::CTrayIcon::kCommandOpen);
    EXPECT_FALSE(shownNormally());
    ASSERT_EQ(m_prompter.prompts.size(), 1u);
    EXPECT_EQ(m_prompter.prompts[0].text, languageFileText("MAIN_NO_DEVICE_PROMPT"));
    w.showDeviceState(0, device::kTrayPresent);
    emit w.trayIcon()->command(widgets::CTrayIcon::kCommandOpen);
    EXPECT_TRUE(shownNormally());
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::Tool)); // a taskbar button while shown
    // The keyboard going away hides the window again.
    fromDeviceThread([&] { m_listener->hideWindow(); });
    EXPECT_TRUE(waitUntil([&] { return !shownNormally(); }));
}

TEST_F(WindowTest, BankMessageWithTheProfileUnknownLeavesTheMarks)
{
    CTesmarinDlg& w = createWindow();
    w.button(gKey(1))->setSelected(true);
    fromDeviceThread([&] { m_listener->bankMessage(1); });
    EXPECT_TRUE(w.button(gKey(1))->isSelected());
    EXPECT_EQ(w.keyGrid().bank(), 1);
}

TEST_F(WindowTest, MessagesWithOtherParametersAreIgnored)
{
    CTesmarinDlg& w = createWindow();
    QSignalSpy exits(&w, &CTesmarinDlg::exitFinished);
    w.showDeviceState(0, device::kTrayPresent);
    const WindowMessage ignored[] = {
        {platform::kMsgOpen, 0, 0},
        {platform::kMsgKill, platform::tagOf("KILL"), 0},
        {platform::kMsgProfile, platform::kTagOpen, 0},
        {platform::kMsgLanguage, 0, 2},
        {platform::kMsgInit, 0, 0},
    };
    for (const WindowMessage& m : ignored)
        EXPECT_EQ(w.windowMessage(m), 0u);
    w.jobs().waitForJobs();
    EXPECT_FALSE(shownNormally());
    EXPECT_TRUE(m_prompter.prompts.empty());
    EXPECT_TRUE(m_keyboard->calls().empty());
    EXPECT_EQ(exits.count(), 0);
    EXPECT_EQ(w.button(control::kProfile1)->text(), languageFileText("PROFILE_1"));
}

TEST_F(WindowTest, LanguageMessageLooksUpEveryTextInItsLanguage)
{
    CTesmarinDlg& w = createWindow();
    w.windowMessage(platform::languageMessage(2));
    EXPECT_EQ(w.button(control::kProfile1)->text(), languageFileText("PROFILE_1", 2));
    EXPECT_NE(languageFileText("PROFILE_1", 2), languageFileText("PROFILE_1", 0));
    EXPECT_EQ(w.button(control::kMinimize)->toolTip(), languageFileText("MAIN_MINIMIZE_PROMPT", 2));
    // Language 3 has no file: its lookups give the error text, whatever the stored choice.
    w.windowMessage(platform::languageMessage(3));
    EXPECT_EQ(w.button(control::kApply)->text(), QStringLiteral("#Error"));
    EXPECT_EQ(w.button(control::kMenu)->toolTip(), QStringLiteral("#Error"));
}

TEST_F(WindowTest, ApplyMessageRunsApply)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(0);
    w.syncView().setChanged(true);
    w.postWindowMessage({platform::kMsgApply, 1, 2});
    ASSERT_TRUE(waitUntil([&] { return m_keyboard->calls() == std::vector<std::string>{"apply changed"}; }));
}

// Closing with changes not applied asks first. Cancel keeps everything; an
// Apply the keyboard does not take keeps the window; one it takes closes.
TEST_F(WindowTest, ClosingWithUnappliedChangesAsksApplyDiscardOrCancel)
{
    CTesmarinDlg& w = createWindow();
    QSignalSpy finished(&w, &CTesmarinDlg::exitFinished);
    w.syncView().setChanged(true);
    m_prompter.applyChoices = {ApplyChoice::Cancel};
    w.command(control::kClose);
    w.jobs().waitForJobs();
    ASSERT_EQ(m_prompter.applyQuestions.size(), 1u);
    const ApplyQuestion& asked = m_prompter.applyQuestions[0];
    EXPECT_EQ(asked.text, languageFileText("EXTRA_CLOSE_UNAPPLIED"));
    EXPECT_EQ(asked.apply, languageFileText("EXTRA_CLOSE_APPLY"));
    EXPECT_EQ(asked.discard, languageFileText("EXTRA_CLOSE_DISCARD"));
    EXPECT_EQ(asked.cancel, languageFileText("EXTRA_CLOSE_CANCEL"));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(w.syncView().isChanged());

    m_prompter.applyChoices = {ApplyChoice::Apply};
    w.command(control::kClose);
    w.jobs().waitForJobs();
    EXPECT_EQ(m_keyboard->calls().back(), "apply changed");
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);

    m_keyboard->applyTakes = true;
    m_prompter.applyChoices = {ApplyChoice::Apply};
    w.command(control::kCommandExit); // the tray menu's Exit asks too
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(m_prompter.applyQuestions.size(), 3u);
}

TEST_F(WindowTest, DiscardClosesWithoutApplying)
{
    CTesmarinDlg& w = createWindow();
    QSignalSpy finished(&w, &CTesmarinDlg::exitFinished);
    w.syncView().setChanged(true);
    m_prompter.applyChoices = {ApplyChoice::Discard};
    w.command(control::kClose);
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    const auto calls = m_keyboard->calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("apply", 0) == 0; }),
              0);
}

TEST_F(WindowTest, TheKillHandshakeNeverAsks)
{
    CTesmarinDlg& w = createWindow();
    QSignalSpy finished(&w, &CTesmarinDlg::exitFinished);
    w.syncView().setChanged(true);
    w.windowMessage(platform::kKillHandshake);
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(m_prompter.applyQuestions.empty());
}

TEST_F(WindowTest, KillRunsTheExitSequenceAfterARunningTransfer)
{
    CTesmarinDlg& w = createWindow();
    w.keys().editor(); // made, as by an earlier click on a key
    QSignalSpy exits(&w, &CTesmarinDlg::exitFinished);
    m_keyboard->setActiveProfile(0);
    m_keyboard->setTransferTime(std::chrono::milliseconds(150));
    w.syncView().setChanged(true);
    w.command(control::kApply);
    w.windowMessage(platform::kKillHandshake);
    EXPECT_EQ(exits.count(), 0);
    w.command(control::kProfile1 + 1); // queued behind the transfer: dropped by the exit
    ASSERT_TRUE(waitUntil([&] { return exits.count() == 1; }));
    EXPECT_EQ(m_keyboard->calls(), std::vector<std::string>{"apply changed"});
    EXPECT_EQ(m_exitSteps, (std::vector<std::string>{"instance", "images"}));
    EXPECT_EQ(m_editor->closed, 1);
    EXPECT_FALSE(w.trayIcon()->isCreated());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.syncView().isChanged());
}

// A flip that cannot be stored still flips, and the user is told which file
// could not be written and why.
TEST_F(WindowTest, AFlipSettingThatCannotBeStoredIsReported)
{
    CTesmarinDlg& w = createWindow();
    m_settings.writable = false;
    m_prompter.prompts.clear();
    w.command(control::kFlip1);
    EXPECT_TRUE(w.button(control::kD1)->isEnabled()); // flipped all the same
    ASSERT_EQ(m_prompter.prompts.size(), 1u);
    const QString message = m_prompter.prompts[0].text;
    EXPECT_TRUE(message.contains(QStringLiteral("/memory/settings.conf"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Read-only file system"))) << message.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not write"))) << message.toStdString();
    EXPECT_TRUE(m_prompter.prompts[0].withOwner);

    m_settings.writable = true;
    w.command(control::kFlip1);
    EXPECT_EQ(m_prompter.prompts.size(), 1u);
    EXPECT_EQ(m_settings.text(platform::kProfilesSection, CTesmarinDlg::kFlipKey, {}), QStringLiteral("0"));
}

// KILL while a dialog waits for the user (the file dialog of Restore or
// Backup, the Default question): the dialog is cancelled and the exit runs at
// once, not when the user gets round to closing it.
TEST_F(WindowTest, KillClosesAnOpenDialogAndExitsAtOnce)
{
    struct Case
    {
        int command;
        const char* dialogClass;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {control::kCommandRestore, "QFileDialog", {"restore "}},
        {control::kCommandBackup, "QFileDialog", {"backup "}},
        {control::kDefault, "QMessageBox", {}},
    };
    m_realDialogs = true;
    QTemporaryDir profiles;
    m_dialogFolder = profiles.path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CTesmarinDlg& w = createWindow();
        m_keyboard->setActiveProfile(0);
        QSignalSpy exits(&w, &CTesmarinDlg::exitFinished);
        QString seen;
        QString folder;
        // The dialog runs its own event loop: the handshake comes in there.
        QTimer kill;
        kill.setInterval(20);
        QObject::connect(&kill, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == &w || !seen.isEmpty())
                return;
            seen = QString::fromLatin1(modal->metaObject()->className());
            if (const auto* files = qobject_cast<QFileDialog*>(modal))
                folder = files->directory().absolutePath();
            w.windowMessage(platform::kKillHandshake);
        });
        kill.start();
        w.command(c.command);
        ASSERT_TRUE(waitUntil([&] { return exits.count() == 1; }, 10000));
        kill.stop();
        EXPECT_EQ(seen, QLatin1String(c.dialogClass));
        // File dialogs start in the profile folder, not wherever the program was started.
        if (seen == QLatin1String("QFileDialog")) {
            EXPECT_EQ(folder, QDir(profiles.path()).absolutePath());
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(m_keyboard->calls(), c.calls);
        EXPECT_EQ(m_exitSteps, (std::vector<std::string>{"instance", "images"}));
        EXPECT_FALSE(w.trayIcon()->isCreated());
        EXPECT_FALSE(w.isVisible());
        TearDown();
        m_exitSteps.clear();
    }
}

TEST_F(WindowTest, KeyClickMarksTheKeyAsEditedAndOpensTheEditor)
{
    CTesmarinDlg& w = createWindow();
    EXPECT_EQ(m_editor, nullptr); // made when a key is first clicked
    m_editorStaysOpen = true;
    const int aControl = controlOfRow(0x01E);
    w.command(aControl);
    ASSERT_EQ(m_editor->opened.size(), 1u);
    EXPECT_EQ(m_editor->opened[0].layer, 0);
    EXPECT_EQ(m_editor->opened[0].slot, 0x01E);
    EXPECT_EQ(m_editor->opened[0].controlId, aControl);
    EXPECT_EQ(m_editor->opened[0].pages, EditorPages::All);
    const auto& looks = w.button(aControl)->looks();
    EXPECT_EQ(looks.normal.cacheKey(), w.button(gKey(1))->looks().hover.cacheKey()); // over
    EXPECT_EQ(looks.selected.cacheKey(), looks.hover.cacheKey());

    // The macro button opens G9's slot of the current bank, macro pages only.
    fromDeviceThread([&] { m_listener->bankMessage(1); });
    w.command(control::kMacro);
    ASSERT_EQ(m_editor->opened.size(), 2u);
    EXPECT_EQ(m_editor->opened[1].slot, 265 + 8);
    EXPECT_EQ(m_editor->opened[1].controlId, control::kG9);
    EXPECT_EQ(m_editor->opened[1].pages, EditorPages::MacroOnly);
    // G1 in bank B.
    w.command(gKey(1));
    EXPECT_EQ(m_editor->opened[2].slot, 265);
    // Fn takes no assignment.
    w.command(control::kFn);
    EXPECT_EQ(m_editor->opened.size(), 3u);
    // An open editor receives the language message.
    w.windowMessage(platform::languageMessage(2));
    EXPECT_EQ(m_editor->languages, std::vector<int>{2});
}

TEST_F(WindowTest, BankMessageMarksTheGKeysOfTheBankAndSetsTheIndicator)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(0);
    m_keyboard->setRecord(0, 256, true); // G1 bank A
    m_keyboard->setRecord(0, 266, true); // G2 bank B
    fromDeviceThread([&] { m_listener->profileMessage(); });
    EXPECT_TRUE(w.button(gKey(1))->isSelected());
    EXPECT_FALSE(w.button(gKey(2))->isSelected());
    const qint64 normalKey = w.button(control::kBank)->looks().normal.cacheKey();
    fromDeviceThread([&] { m_listener->bankMessage(1); });
    EXPECT_EQ(w.keyGrid().bank(), 1);
    EXPECT_FALSE(w.button(gKey(1))->isSelected());
    EXPECT_TRUE(w.button(gKey(2))->isSelected());
    // Bank B: the disabled indicator shows the over picture.
    EXPECT_NE(w.button(control::kBank)->looks().disabled.cacheKey(), normalKey);
    fromDeviceThread([&] { m_listener->bankMessage(0); });
    EXPECT_TRUE(w.button(gKey(1))->isSelected());
    EXPECT_EQ(w.button(control::kBank)->looks().disabled.cacheKey(), normalKey);
}

TEST_F(WindowTest, ButtonMenuOffersRestoreBackupAndFirmwareUpdate)
{
    CTesmarinDlg& w = createWindow();
    QMenu* menu = w.buttonMenu();
    // Then following the application in front and its rules between
    // separators, and the language choice.
    ASSERT_EQ(menu->actions().size(), 8);
    EXPECT_EQ(menu->actions()[0]->text(), languageFileText("MENU_1"));
    EXPECT_EQ(menu->actions()[1]->text(), languageFileText("MENU_2"));
    EXPECT_EQ(menu->actions()[2]->text(), languageFileText("MENU_4"));
    m_prompter.fileName = QDir::temp().filePath(QStringLiteral("backup.tsm"));
    menu->actions()[1]->trigger();
    w.jobs().waitForJobs();
    menu->actions()[0]->trigger();
    w.jobs().waitForJobs();
    const auto calls = m_keyboard->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "backup " + m_prompter.fileName.toStdString());
    EXPECT_EQ(calls[1], "restore " + m_prompter.fileName.toStdString());
    EXPECT_TRUE(m_prompter.prompts[0].onUiThread);
}

TEST_F(WindowTest, AboutWindowOpensOnceWithItsTexts)
{
    CTesmarinDlg& w = createWindow();
    w.command(control::kSystemAbout);
    CAboutDlg* about = aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), languageFileText("LANG_ABOUT_TITLE"));
    EXPECT_EQ(about->introText(), languageFileText("GUANYU_JIESHAO"));
    EXPECT_EQ(about->copyrightText(), languageFileText("GUANYU_BANQUAN"));
    EXPECT_EQ(about->okText(), languageFileText("LANG_ABOUT_OK"));
    EXPECT_EQ(about->link(), w.button(control::kMainLink)->toolTip());
    about->move(40, 50);
    w.command(control::kCommandAbout);
    EXPECT_EQ(aboutWindow(), about);
    EXPECT_EQ(about->pos(), QPoint(40, 50));
    // The language message reaches it.
    w.windowMessage(platform::languageMessage(1));
    EXPECT_EQ(about->windowTitle(), languageFileText("LANG_ABOUT_TITLE", 1));
    // Escape destroys it; the next About creates a new one.
    QTest::keyClick(about, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return aboutWindow() == nullptr; }));
    w.command(control::kCommandAbout);
    EXPECT_NE(aboutWindow(), nullptr);
}

// The About window is sized for its texts when it opens and again when its
// language changes: no line is cut off.
TEST_F(WindowTest, AboutWindowShowsItsTextsWhole)
{
    CTesmarinDlg& w = createWindow();
    const auto fits = [](const CAboutDlg& about) {
        bool whole = true;
        for (const QLabel* label : about.findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            const int needed =
                label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            whole = whole && label->height() >= needed &&
                    label->width() >= label->minimumSizeHint().width() &&
                    about.rect().contains(label->geometry());
        }
        return whole;
    };
    w.command(control::kCommandAbout);
    CAboutDlg* about = aboutWindow();
    ASSERT_NE(about, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fits(*about));
    const QSize english = about->size();
    // Any language, also one whose texts are longer, once the window is shown.
    for (int language : {2, 1, 0}) {
        w.windowMessage(platform::languageMessage(std::uint32_t(language)));
        QCoreApplication::processEvents();
        EXPECT_TRUE(fits(*about)) << language;
    }
    EXPECT_EQ(about->size(), english);
}

// F1 and the Help button hand the desktop the help page of the language; a
// text browser stands in for the desktop's browser and shows what it got.
TEST_F(WindowTest, F1AndTheHelpButtonOpenTheHelpPage)
{
    CTesmarinDlg& w = createWindow();
    w.showDeviceState(0, device::kTrayPresent);
    w.command(control::kCommandOpen);
    QTextBrowser desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "setSource");
    const QUrl page = QUrl::fromLocalFile(m_paths.helpFolder + QStringLiteral("index.html"));

    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_EQ(desktop.source(), page);
    // The page itself, installed where the program looks: it explains the window.
    EXPECT_TRUE(desktop.toPlainText().contains(QStringLiteral("Apply")))
        << desktop.toPlainText().toStdString();

    desktop.clear();
    desktop.setSource(QUrl());
    QTest::mouseClick(w.button(control::kHelp), Qt::LeftButton);
    EXPECT_EQ(desktop.source(), page);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The pages say how to work without a mouse and promise nothing the program
// does not do: the single-key page takes one key, not a key with modifiers;
// a pause lasts at most 40000 ms, as the editor keeps it.
TEST_F(WindowTest, HelpPagesNameTheShortcutsAndTheLongestPause)
{
    for (const char* name : {"index.html", "index_0404.html", "index_0804.html"}) {
        SCOPED_TRACE(name);
        QFile file(m_paths.helpFolder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"keyboard\"")));
        for (const char* shortcut : {"<kbd>Tab</kbd>", "<kbd>F1</kbd>", "<kbd>Esc</kbd>", "<kbd>Enter</kbd>",
                                     "<kbd>Ctrl</kbd>+<kbd>W</kbd>"})
            EXPECT_TRUE(html.contains(QLatin1String(shortcut))) << shortcut;
        EXPECT_TRUE(html.contains(QStringLiteral("40000")));
        EXPECT_FALSE(html.contains(QStringLiteral("40950")));
        for (const QString& claim :
             {QStringLiteral("with modifiers"), QStringLiteral("可帶修飾鍵"), QStringLiteral("可带修饰键")})
            EXPECT_FALSE(html.contains(claim)) << claim.toStdString();
    }
}

// One page per language beside the program, each complete in itself: no
// picture, style sheet or script to fetch, links only within the page or to
// the web.
TEST_F(WindowTest, HelpPagesAreSelfContained)
{
    for (const char* name : {"index.html", "index_0404.html", "index_0804.html"}) {
        SCOPED_TRACE(name);
        QFile file(m_paths.helpFolder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        for (const char* outside : {"src=", "<link", "<script", "@import", "url("})
            EXPECT_FALSE(html.contains(QLatin1String(outside), Qt::CaseInsensitive)) << outside;
        static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
        for (auto it = href.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(target.startsWith('#') || target.startsWith(QLatin1String("https://")))
                << target.toStdString();
            if (target.startsWith('#')) {
                EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(target.mid(1))))
                    << target.toStdString();
            }
        }
        // Every part a user looks for.
        for (const char* section : {"id=\"window\"", "id=\"profiles\"", "id=\"macros\"", "id=\"lighting\"",
                                    "id=\"cli\"", "id=\"linux\"", "tesmarinctl", "udev"})
            EXPECT_TRUE(html.contains(QLatin1String(section))) << section;
    }
}

} // namespace
