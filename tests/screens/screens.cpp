// Renders the main window in its main states to PNG files for a person to
// look at: loaded with marks, changed with the busy picture, in Chinese, and
// on a real display (xvfb-run) the screen around the window with its shape;
// then the profile manager and the firmware update dialog in English and
// Chinese.
//   screens [FOLDER]   (default: ./screens)

#include "gui/emulatedprogram.h"
#include "platform/messages.h"
#include "ui/common/controlids.h"
#include "ui/dialogs/dlgprofile.h"
#include "ui/dialogs/dlgupdate.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <cstdio>

using namespace tesmarin;

namespace {

bool save(const QImage& image, const QString& folder, const char* name)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    const bool saved = image.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

void settle(ui::CTesmarinDlg& window)
{
    ui::test::waitUntil([&] { return !window.isJobRunning(); });
    QCoreApplication::processEvents();
}

// The two dialogs, each in English and in Chinese: the profile manager with a
// profile added and selected, the update dialog before and after an updater
// was chosen.
bool saveDialogs(ui::test::EmulatedProgram& program, const QString& folder)
{
    ui::CTesmarinDlg& w = program.window();
    w.windowMessage(platform::languageMessage(0));
    w.command(ui::control::kProfileManager);
    settle(w);
    ui::CTesmarin_DlgProfile& profiles = *w.profileManager();
    program.prompter.fileName = program.documents.filePath(QStringLiteral("56545/Game.tsm"));
    profiles.command(ui::CTesmarin_DlgProfile::kAdd);
    profiles.list()->selectOnly(3);
    settle(w);
    bool ok = save(profiles.grab().toImage(), folder, "profile.png");
    w.windowMessage(platform::languageMessage(2));
    QCoreApplication::processEvents();
    ok &= save(profiles.grab().toImage(), folder, "profile-chinese.png");
    profiles.reject();

    w.command(ui::CTesmarin_DlgUpdate::kCommand);
    settle(w);
    ui::CTesmarin_DlgUpdate& update = *w.updateDialog();
    ok &= save(update.grab().toImage(), folder, "update-empty.png");
    program.prompter.fileName = program.paths.packageFolder + QStringLiteral("/keyboard-firmware-updater");
    update.command(ui::CTesmarin_DlgUpdate::kOpen);
    settle(w);
    ok &= save(update.grab().toImage(), folder, "update.png");
    w.windowMessage(platform::languageMessage(2));
    QCoreApplication::processEvents();
    ok &= save(update.grab().toImage(), folder, "update-chinese.png");
    update.reject();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::current().filePath("screens");
    QDir().mkpath(folder);

    ui::test::EmulatedProgram program;
    if (!program.start())
        return 1;
    ui::CTesmarinDlg& w = program.window();
    ui::test::waitUntil([&] { return w.isInitDone() && w.deviceCount() > 0; });
    settle(w);
    {
        std::lock_guard lock(program.images.imageLock());
        for (int slot : {0x01E, 0x01F, 257})
            program.images.editImage().recordAt(0, slot)->kind = model::AssignmentKind::Key;
    }
    // Applied, then read back from the keyboard as on its arrival: the marks show.
    w.setChanged(true);
    w.postWindowMessage({platform::kMsgApply, 0, 0});
    w.postWindowMessage({platform::kMsgProfile, platform::kTagProfile, 0});
    QCoreApplication::processEvents();
    settle(w);
    w.windowMessage(platform::kOpenHandshake);
    bool ok = save(w.grab().toImage(), folder, "main-loaded.png");

    w.setChanged(true);
    w.command(ui::control::kReport2);
    w.command(ui::control::kFlip1);
    settle(w);
    w.showBusy();
    QCoreApplication::processEvents();
    ok &= save(w.grab().toImage(), folder, "main-changed-busy.png");
    w.hideBusy();

    w.windowMessage(platform::languageMessage(2));
    ok &= save(w.grab().toImage(), folder, "main-chinese.png");

    ok &= saveDialogs(program, folder);

    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        w.move(20, 20);
        QTest::qWait(300);
        QScreen* screen = QGuiApplication::primaryScreen();
        ok &= save(screen->grabWindow(0, 0, 0, w.width() + 40, w.height() + 40).toImage(), folder,
                   "main-screen.png");
    }
    return ok ? 0 : 1;
}
