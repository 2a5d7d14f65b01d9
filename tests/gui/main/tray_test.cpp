// The notification-area icon's states and menu.

#include "widgets/trayicon.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesmarin::widgets;

namespace {

TEST(TrayIcon, DeviceStatesReturnToTheBaseIconAfterRecording)
{
    CTrayIcon tray;
    // A 200-character tooltip is cut to kMaxTrayTooltipChars, and the lookup returns empty texts
    // because this test only checks icons.
    tray.create(QString(200, QLatin1Char('x')), [](int) { return QString(); });
    EXPECT_EQ(tray.toolTip().size(), kMaxTrayTooltipChars);
    EXPECT_EQ(tray.currentIcon(), kIconNoKeyboard);
    tray.showDeviceState(DeviceState::Steady, kIconKeyboard);
    EXPECT_EQ(tray.currentIcon(), kIconKeyboard);
    // Passing 0 with a state keeps the remembered base icon, so a later Steady with 0 brings back
    // kIconKeyboard.
    tray.showDeviceState(DeviceState::Recording, 0); // recording on the keyboard
    EXPECT_EQ(tray.currentIcon(), kIconRecording);
    tray.showDeviceState(DeviceState::Steady, 0);
    EXPECT_EQ(tray.currentIcon(), kIconKeyboard);
    // Unplugged while recording: the end of recording shows the absent state.
    tray.showDeviceState(DeviceState::Recording, 0);
    // A new base given during recording is remembered, so ending the recording with 0 shows
    // kIconNoKeyboard rather than the keyboard icon.
    tray.showDeviceState(DeviceState::Steady, kIconNoKeyboard);
    tray.showDeviceState(DeviceState::Steady, 0);
    EXPECT_EQ(tray.currentIcon(), kIconNoKeyboard);
}

TEST(TrayIcon, MenuTextsAreLookedUpEachTimeAndCommandsReported)
{
    CTrayIcon tray;
    int lookups = 0;
    QString suffix = QStringLiteral("a");
    // The lambda captures suffix by reference and counts its calls, so a changed suffix in the
    // menu texts shows that the texts were looked up again.
    tray.create(QStringLiteral("tip"), [&](int command) {
        ++lookups;
        return QString::number(command) + suffix;
    });
    QMenu* menu = tray.menu();
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("32771a"));
    EXPECT_TRUE(menu->actions()[0]->font().bold());
    suffix = QStringLiteral("b");
    // Emitting aboutToShow makes the menu fetch its texts again, which now end in "b".
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("32780b"));
    EXPECT_EQ(menu->actions()[3]->text(), QStringLiteral("32774b"));
    // At least eight lookups: four when the menu is created and four more when it is shown.
    EXPECT_GE(lookups, 8);
    QSignalSpy commands(&tray, &CTrayIcon::command);
    // The second and third menu entries report the About and Update commands through the command
    // signal.
    menu->actions()[1]->trigger();
    menu->actions()[2]->trigger();
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(commands[0][0].toInt(), CTrayIcon::kCommandAbout);
    EXPECT_EQ(commands[1][0].toInt(), CTrayIcon::kCommandUpdate);
}

TEST(TrayIcon, IconsAreDrawnAndDiffer)
{
    const QImage absent = trayIconPicture(kIconNoKeyboard).pixmap(32, 32).toImage();
    const QImage present = trayIconPicture(kIconKeyboard).pixmap(32, 32).toImage();
    const QImage recording = trayIconPicture(kIconRecording).pixmap(32, 32).toImage();
    EXPECT_FALSE(absent.isNull());
    // The pictures are compared at 32×32 pixels, so each device state must draw a different image.
    EXPECT_NE(absent, present);
    EXPECT_NE(present, recording);
}

} // namespace
