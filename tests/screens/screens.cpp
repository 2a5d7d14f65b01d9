// Renders the main window in its main states to PNG files for a person to
// look at: loaded with marks, changed with the busy picture, in Chinese, and
// on a real display (xvfb-run) the screen around the window with its shape.
//   screens [FOLDER]   (default: ./screens)

#include "gui/emulatedprogram.h"
#include "model/keybuttons.h"
#include "platform/messages.h"
#include "ui/common/controlids.h"
#include "ui/lighting/lightingpanel.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QPainter>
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

// Letter keys by scan code: the rows Q-P, A-L and Z-M.
bool isLetter(model::KeyId key)
{
    return (key >= 0x10 && key <= 0x19) || (key >= 0x1E && key <= 0x26) || (key >= 0x2C && key <= 0x32);
}

bool isWasd(model::KeyId key)
{
    return key == 0x11 || key == 0x1E || key == 0x1F || key == 0x20;
}

// The lighting panel open in modes with their own controls and looks, the
// user mode with lit and dark keys, and closed again.
bool lightingScreens(ui::CTesmarinDlg& w, const QString& folder)
{
    ui::LightingPanel& panel = w.lightingPanel();
    if (!panel.isOpen())
        QTest::mouseClick(panel.control(ui::LightingPanel::kToggle), Qt::LeftButton);
    bool ok = true;
    for (int mode : {5, 1, 3, 15, 254}) {
        panel.modeCombo()->setCurrentIndex(panel.model().modeLines().indexOf(mode));
        if (mode == 3)
            QTest::mouseClick(panel.control(ui::LightingPanel::kFirstDirection), Qt::LeftButton);
        if (mode == 254) {
            QTest::mouseClick(panel.control(ui::LightingPanel::kLightAll), Qt::LeftButton);
            QTest::mouseClick(panel.control(ui::LightingPanel::kDarkenTool), Qt::LeftButton);
            // WASD and the arrows stay lit; the rest of the letters go dark.
            for (const auto& key : model::keyButtons())
                if (isLetter(key.keyId) && !isWasd(key.keyId))
                    panel.toggleUserKey(key.controlId);
        }
        settle(w);
        w.waitForJobs();
        ok &= save(w.grab().toImage(), folder, qPrintable(QStringLiteral("lighting-mode-%1.png").arg(mode)));
    }
    panel.editColour(1);
    if (QColorDialog* dialog = panel.colourDialog()) {
        dialog->move(w.mapToGlobal(QPoint(w.width() - dialog->width() - 40, 200)));
        QCoreApplication::processEvents();
        // The window with the dialog over it, as the user sees them.
        QImage shot = w.grab().toImage();
        QPainter painter(&shot);
        painter.drawPixmap(w.mapFromGlobal(dialog->pos()), dialog->grab());
        painter.end();
        ok &= save(shot, folder, "lighting-colour-dialog.png");
        dialog->reject();
    }
    QTest::mouseClick(panel.control(ui::LightingPanel::kToggle), Qt::LeftButton);
    settle(w);
    w.waitForJobs();
    ok &= save(w.grab().toImage(), folder, "lighting-closed.png");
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
    w.windowMessage(platform::languageMessage(0));
    ok &= lightingScreens(w, folder);

    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        w.move(20, 20);
        QTest::qWait(300);
        QScreen* screen = QGuiApplication::primaryScreen();
        ok &= save(screen->grabWindow(0, 0, 0, w.width() + 40, w.height() + 40).toImage(), folder,
                   "main-screen.png");
    }
    return ok ? 0 : 1;
}
