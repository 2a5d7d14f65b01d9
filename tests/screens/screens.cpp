// Renders the main window in its main states to PNG files for a person to
// look at: loaded with marks, changed with the busy picture, in Chinese, and
// on a real display (xvfb-run) the screen around the window with its shape;
// then the profile manager and the firmware update dialog in English and
// Chinese.
//   screens [FOLDER]   (default: ./screens)

#include "gui/emulatedprogram.h"
#include "model/keybuttons.h"
#include "platform/messages.h"
#include "skinrenders.h"
#include "ui/common/controlids.h"
#include "ui/firmware/updatedialog.h"
#include "ui/keys/keyassignmenteditor.h"
#include "ui/lighting/lightingpanel.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/languagemenu.h"
#include "ui/profiles/autoswitch.h"
#include "ui/profiles/autoswitchmenu.h"
#include "ui/profiles/profilemanager.h"
#include "ui/profiles/ruleswindow.h"
#include "widgets/darklook.h"
#include "widgets/reportlist.h"
#include "widgets/trayicon.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>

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
    ui::test::waitUntil([&] { return !window.jobs().isRunning(); });
    QCoreApplication::processEvents();
}

// The language as the user chooses it from the language menu: stored (here
// in the stand-in for the settings, which keeps what the program reads),
// then every window, menu and the tray in it.
void chooseLanguage(ui::test::EmulatedProgram& program, int language)
{
    program.language.id = presentation::kSupportedLangIds[std::size_t(language)];
    program.window().languageMenu().actions().at(language)->trigger();
    QCoreApplication::processEvents();
}

int controlOf(model::KeyId key)
{
    for (const model::KeyButton& b : model::keyButtons())
        if (b.keyId == key)
            return b.controlId;
    return 0;
}

ui::Tesmarin_DlgComposite& openEditor(ui::CTesmarinDlg& window, int controlId)
{
    auto& editor = dynamic_cast<ui::Tesmarin_DlgComposite&>(window.keys().editor());
    window.command(controlId);
    ui::test::waitUntil([&] { return editor.isVisible(); });
    settle(window);
    return editor;
}

// The macro page after the empty one: recording, a macro of 30 events, a
// delay being edited in place.
bool macroScreens(ui::Tesmarin_DlgComposite& editor, const QString& folder, const char* suffix)
{
    using Page = ui::MacroPage;
    const auto name = [suffix](const char* page) {
        return QStringLiteral("editor-%1-%2.png").arg(page, suffix);
    };
    Page& page = editor.macroPage();
    editor.command(Page::kAdd);
    editor.command(Page::kRecord);
    // Fifteen keys: thirty events.
    for (Qt::Key key :
         {Qt::Key_H, Qt::Key_E, Qt::Key_L, Qt::Key_L, Qt::Key_O, Qt::Key_Space, Qt::Key_W, Qt::Key_O,
          Qt::Key_R, Qt::Key_L, Qt::Key_D, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(editor.windowHandle(), key);
    QCoreApplication::processEvents();
    bool ok = save(editor.grab().toImage(), folder, qPrintable(name("macro-recording")));
    editor.command(Page::kRecord);
    page.eventList()->selectOnly(3);
    page.eventList()->scrollToTop();
    QCoreApplication::processEvents();
    ok &= save(editor.grab().toImage(), folder, qPrintable(name("macro-events")));
    page.eventList()->editCell(3, Page::kDelayColumn);
    QCoreApplication::processEvents();
    ok &= save(editor.grab().toImage(), folder, qPrintable(name("macro-editing")));
    page.eventList()->finishEditing();
    return ok;
}

// The key editor on each page, in one language.
bool editorPages(ui::test::EmulatedProgram& program, const QString& folder, int language, const char* suffix)
{
    using Editor = ui::Tesmarin_DlgComposite;
    ui::CTesmarinDlg& w = program.window();
    chooseLanguage(program, language);
    const auto name = [suffix](const char* page) {
        return QStringLiteral("editor-%1-%2.png").arg(page, suffix);
    };
    Editor& editor = openEditor(w, controlOf(0x01E));
    QTest::keyClick(editor.windowHandle(), Qt::Key_B);
    bool ok = save(editor.grab().toImage(), folder, qPrintable(name("key")));
    editor.command(Editor::kMediaPage);
    editor.mediaList()->setCurrentIndex(6);
    ok &= save(editor.grab().toImage(), folder, qPrintable(name("media")));
    editor.command(Editor::kFunctionPage);
    ok &= save(editor.grab().toImage(), folder, qPrintable(name("function")));
    editor.command(Editor::kMacroPage);
    ok &= save(editor.grab().toImage(), folder, qPrintable(name("macro")));
    ok &= macroScreens(editor, folder, suffix);
    editor.command(Editor::kCancel);
    openEditor(w, ui::control::kMacro);
    ok &= save(editor.grab().toImage(), folder, qPrintable(name("macroonly")));
    editor.command(Editor::kCancel);
    return ok;
}

// On a real screen: the window in each corner and the editor beside a key
// near that corner.
bool editorCorners(ui::CTesmarinDlg& w, const QString& folder)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const struct
    {
        QPoint window;
        model::KeyId key;
        const char* name;
    } corners[] = {
        {{0, 0}, 0x001, "editor-corner-top-left.png"},
        {{area.width() - w.width(), 0}, 0x04A, "editor-corner-top-right.png"},
        {{0, area.height() - w.height()}, 0x01D, "editor-corner-bottom-left.png"},
        {{area.width() - w.width(), area.height() - w.height()}, 0x11C, "editor-corner-bottom-right.png"},
    };
    bool ok = true;
    for (const auto& c : corners) {
        w.move(c.window);
        QTest::qWait(200);
        auto& editor = openEditor(w, controlOf(c.key));
        QTest::qWait(300);
        ok &= save(screen->grabWindow(0).toImage(), folder, c.name);
        editor.command(ui::Tesmarin_DlgComposite::kCancel);
    }
    return ok;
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
        w.jobs().waitForJobs();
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
    w.jobs().waitForJobs();
    ok &= save(w.grab().toImage(), folder, "lighting-closed.png");
    return ok;
}

// The two dialogs, each in English and in Chinese: the profile manager with a
// profile added and selected, the update dialog before and after an updater
// was chosen.
bool saveDialogs(ui::test::EmulatedProgram& program, const QString& folder)
{
    ui::CTesmarinDlg& w = program.window();
    chooseLanguage(program, 0);
    w.command(ui::control::kProfileManager);
    settle(w);
    ui::CTesmarin_DlgProfile& profiles = w.profiles().manager();
    program.prompter.fileName = program.documents.filePath(QStringLiteral("56545/Game.tsm"));
    profiles.command(ui::CTesmarin_DlgProfile::kAdd);
    profiles.list()->selectOnly(3);
    settle(w);
    bool ok = save(profiles.grab().toImage(), folder, "profile.png");
    chooseLanguage(program, 2);
    ok &= save(profiles.grab().toImage(), folder, "profile-chinese.png");
    profiles.reject();

    w.command(ui::CTesmarin_DlgUpdate::kCommand);
    settle(w);
    ui::CTesmarin_DlgUpdate& update = w.firmware().dialog();
    chooseLanguage(program, 0);
    ok &= save(update.grab().toImage(), folder, "update-empty.png");
    program.prompter.fileName = program.paths.packageFolder + QStringLiteral("/keyboard-firmware-updater");
    update.command(ui::CTesmarin_DlgUpdate::kOpen);
    settle(w);
    ok &= save(update.grab().toImage(), folder, "update.png");
    chooseLanguage(program, 2);
    ok &= save(update.grab().toImage(), folder, "update-chinese.png");
    update.reject();
    return ok;
}

// The pop-ups and standard dialogs in the program's look: the button menu
// with its language choice, a message box, Qt's file dialog, a tooltip.
bool standardScreens(ui::CTesmarinDlg& w, const QString& folder)
{
    QMenu* menu = w.buttonMenu();
    menu->popup(w.mapToGlobal(QPoint(40, 40)));
    QCoreApplication::processEvents();
    QMenu& languages = w.languageMenu();
    languages.popup(w.mapToGlobal(QPoint(40 + menu->width(), 40)));
    QCoreApplication::processEvents();
    QImage shot(menu->width() + languages.width() + 8, std::max(menu->height(), languages.height()) + 8,
                QImage::Format_RGB32);
    shot.fill(QColor(widgets::look::kWindow));
    {
        QPainter painter(&shot);
        painter.drawPixmap(4, 4, menu->grab());
        painter.drawPixmap(4 + menu->width(), 4, languages.grab());
    }
    bool ok = save(shot, folder, "menu-language.png");
    languages.hide();
    menu->hide();

    QMessageBox box(QMessageBox::Question, QString(), w.texts().text("MAIN_PROMPT_DEFAULT").c_str(),
                    QMessageBox::Yes | QMessageBox::No, &w);
    box.show();
    QCoreApplication::processEvents();
    ok &= save(box.grab().toImage(), folder, "messagebox.png");
    std::printf("message box title: %s\n",
                qPrintable(box.windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName()
                                                       : box.windowTitle()));
    box.hide();

    QFileDialog files(&w, QString(), QDir::homePath(), QStringLiteral("Profiles (*.tsm)"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.resize(700, 420);
    files.show();
    QCoreApplication::processEvents();
    ok &= save(files.grab().toImage(), folder, "filedialog.png");
    files.hide();

    // Tab to a key: the focus ring, and the key's summary as its tooltip.
    w.activateWindow();
    QWidget* key = w.button(controlOf(0x10));
    key->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ok &= save(w.grab().toImage(), folder, "main-focus.png");
    return ok;
}

// The rules window with some rules in each language, a rule being added,
// and the tray menu with its on/off.
bool rulesScreens(ui::test::EmulatedProgram& program, const QString& folder)
{
    ui::CTesmarinDlg& w = program.window();
    autoswitch::RuleSet rules;
    rules.defaultProfile = 1;
    rules.rules = {{"org.example.Game", "", 2},
                   {"Gimp", "*.xcf*", 3},
                   {"org.example.VeryLongApplicationNameForAnEditor", "*Project Notes*", 1}};
    w.autoSwitch().setRules(rules);
    w.openRules();
    ui::CRulesDlg* window = w.rulesWindow();
    bool ok = window != nullptr;
    const char* names[] = {"english", "traditional", "chinese"};
    for (int language = 0; ok && language < 3; ++language) {
        chooseLanguage(program, language);
        window->adjustSize();
        QCoreApplication::processEvents();
        ok &= save(window->grab().toImage(), folder,
                   qPrintable(QStringLiteral("rules-%1.png").arg(names[language])));
        ui::CRuleDlg rule(w.autoSwitch(), w.texts(), language, rules.rules[1], window);
        rule.show();
        QCoreApplication::processEvents();
        ok &= save(rule.grab().toImage(), folder,
                   qPrintable(QStringLiteral("rule-%1.png").arg(names[language])));
        if (w.trayIcon()) {
            QMenu* tray = w.trayIcon()->menu();
            tray->popup(w.mapToGlobal(QPoint(40, 40)));
            QCoreApplication::processEvents();
            ok &= save(tray->grab().toImage(), folder,
                       qPrintable(QStringLiteral("menu-tray-%1.png").arg(names[language])));
            tray->hide();
            std::printf("tray tooltip: %s\n", qPrintable(w.trayIcon()->toolTip()));
        }
    }
    if (window)
        window->close();
    chooseLanguage(program, 0);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    widgets::applyDarkLook(application);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::current().filePath("screens");
    QDir().mkpath(folder);

    ui::test::EmulatedProgram program;
    if (!program.start())
        return 1;
    ui::CTesmarinDlg& w = program.window();
    ui::test::waitUntil([&] { return w.isInitDone() && ui::test::keyboardPresent(w); });
    settle(w);
    {
        std::lock_guard lock(program.images.imageLock());
        for (int slot : {0x01E, 0x01F, 257})
            program.images.editImage().recordAt(0, slot)->kind = model::AssignmentKind::Key;
    }
    // Applied, then read back from the keyboard as on its arrival: the marks show.
    w.syncView().setChanged(true);
    w.postWindowMessage({platform::kMsgApply, 0, 0});
    w.postWindowMessage({platform::kMsgProfile, platform::kTagProfile, 0});
    QCoreApplication::processEvents();
    settle(w);
    w.windowMessage(platform::kOpenHandshake);
    bool ok = save(w.grab().toImage(), folder, "main-loaded.png");

    w.syncView().setChanged(true);
    w.command(ui::control::kReport2);
    w.command(ui::control::kFlip1);
    settle(w);
    w.busy().show();
    QCoreApplication::processEvents();
    ok &= save(w.grab().toImage(), folder, "main-changed-busy.png");
    w.busy().hide();

    chooseLanguage(program, 2);
    ok &= save(w.grab().toImage(), folder, "main-chinese.png");
    chooseLanguage(program, 1);
    ok &= save(w.grab().toImage(), folder, "main-traditional.png");
    chooseLanguage(program, 0);
    ok &= standardScreens(w, folder);
    ok &= lightingScreens(w, folder);

    ok &= editorPages(program, folder, 0, "english");
    ok &= editorPages(program, folder, 1, "traditional");
    ok &= editorPages(program, folder, 2, "chinese");
    // The About window in English and Chinese, sized for its texts.
    chooseLanguage(program, 0);
    w.command(ui::control::kSystemAbout);
    QCoreApplication::processEvents();
    ui::CAboutDlg* about = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<ui::CAboutDlg*>(widget))
            about = shown;
    if (about) {
        ok &= save(about->grab().toImage(), folder, "about.png");
        about->languageMessage(2);
        QCoreApplication::processEvents();
        ok &= save(about->grab().toImage(), folder, "about-chinese.png");
    }

    ok &= rulesScreens(program, folder);

    // The help pages as Qt's rich text shows them (a browser shows them
    // with their full style).
    for (const char* page : {"index.html", "index_0404.html", "index_0804.html"}) {
        QTextBrowser browser;
        browser.resize(900, 1400);
        browser.setSource(QUrl::fromLocalFile(program.paths.helpFolder + QLatin1String(page)));
        ok &= save(browser.grab().toImage(), folder, qPrintable(QStringLiteral("help-%1.png").arg(page)));
    }

    ok &= saveDialogs(program, folder);

    // The skin on its own, as the dialogs' pictures draw it.
    const QString skinFolder = folder + QStringLiteral("/skin");
    QDir().mkpath(skinFolder);
    ok &= test::skin::writeSkinRenders(QDir(skinFolder));

    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        w.move(20, 20);
        QTest::qWait(300);
        QScreen* screen = QGuiApplication::primaryScreen();
        ok &= save(screen->grabWindow(0, 0, 0, w.width() + 40, w.height() + 40).toImage(), folder,
                   "main-screen.png");
        ok &= editorCorners(w, folder);
    }
    return ok ? 0 : 1;
}
