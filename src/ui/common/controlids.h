#pragma once

// Control and command numbers of the main window. Key buttons and G keys are
// in model/keybuttons.h; the tray menu's commands are the tray icon's own.

#include "model/keybuttons.h"
#include "widgets/trayicon.h"

namespace tesmarin::ui::control {

constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kProfileManager = 1005;
constexpr int kApply = 1006;
constexpr int kMacro = 1007;
constexpr int kF1 = 1010; // F1-F4 are 1010-1013, F5 is 1014
constexpr int kF5 = 1014;
constexpr int kD1 = 1016; // D1-D6 are 1016-1021
constexpr int kDCount = 6;
constexpr int kMainLink = 1121;
constexpr int kHelp = 1122;
constexpr int kMinimize = 1123;
constexpr int kClose = 1124;
constexpr int kLockCaps = 1125;
constexpr int kLockNum = 1126;
constexpr int kLockScroll = 1127;
constexpr int kBank = 1128;
constexpr int kFlip0 = 1129;
constexpr int kFlip1 = 1130;
constexpr int kFlip2 = 1131;
constexpr int kLeftArrow = 1132;
constexpr int kRightArrow = 1133;
constexpr int kVersion = 1134;
constexpr int kProfile1 = 1135; // profiles 0, 1, 2: 1135, 1136, 1137
constexpr int kDefault = 1138;
constexpr int kMenu = 1139;
constexpr int kG6 = 1140; // G6-G9 are 1140-1143
constexpr int kG9 = 1143;
constexpr int kModeCombo = 1146;
constexpr int kReport1 = 1147; // report-rate choices 0..3: 1147, 1168, 1169, 1170
constexpr int kReport2 = 1168;
constexpr int kReport3 = 1169;
constexpr int kReport4 = 1170;
constexpr int kFn = model::FnControl;
constexpr int kBusy = 1177;
constexpr int kFacebookLink = 1209;
constexpr int kTwitterLink = 1210;

constexpr int kReportButtons[] = {kReport1, kReport2, kReport3, kReport4};

// Menu and system commands.
constexpr int kCommandOpen = widgets::CTrayIcon::kCommandOpen;
constexpr int kCommandAbout = widgets::CTrayIcon::kCommandAbout;
constexpr int kCommandExit = widgets::CTrayIcon::kCommandExit;
constexpr int kCommandRestore = 32776;
constexpr int kCommandBackup = 32777;
constexpr int kCommandUpdate = widgets::CTrayIcon::kCommandUpdate; // the firmware update dialog
constexpr int kSystemAbout = 16;

} // namespace tesmarin::ui::control
