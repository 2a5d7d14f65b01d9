// The firmware update dialog behind command 32780: choosing the updater,
// Update with each way it can fail (nothing chosen, the file gone, no
// keyboard, a file that cannot be run — with the keyboard left alone), a real
// updater started after the keyboard is in boot mode, Backup, and closing.

#include "gui/accesswalk.h"
#include "gui/dialogfixture.h"
#include "gui/languagefile.h"

#include "storage/profilefile.h"
#include "ui/common/uitexts.h"
#include "ui/firmware/updatedialog.h"
#include "ui/firmware/updaterwatch.h"
#include "ui/profiles/profilemanager.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <thread>

using namespace tesmarin;
using namespace tesmarin::ui;
using namespace tesmarin::ui::test;
using Dlg = CTesmarin_DlgUpdate;

namespace {

// Test fixture over DialogTest whose helpers open the firmware dialog, send it commands, pick a
// file through the test prompter, write a probe updater script, and read whether the test keyboard
// was put into boot mode.
class UpdateDialog : public DialogTest
{
protected:
    // Returns the dialog held by the window's firmware part once it is visible. If the wait fails,
    // the expectation records the failure but the reference is still returned, so the test goes
    // on.
    Dlg& open()
    {
        // The window is started only when none exists yet. A second open() in the same test
        // therefore reuses the same window and dialog object, and the Escape test relies on this
        // to see the kept choice.
        if (!m_window)
            start();
        command(Dlg::kCommand);
        Dlg& d = m_window->firmware().dialog();
        EXPECT_TRUE(waitUntil([&] { return d.isVisible(); }));
        return d;
    }
    void dialogCommand(Dlg& d, int id)
    {
        // settle() follows each dialog command so that the checks after it see the command's
        // effects.
        d.command(id);
        settle();
    }
    // Chooses `path` with Open.
    void choose(Dlg& d, const QString& path)
    {
        // The prompter answers the next file dialog with this name. An empty name stands for a
        // cancelled Open, which ACancelledOpenForgetsTheChoice uses to clear the choice.
        m_prompter.fileName = path;
        dialogCommand(d, Dlg::kOpen);
    }
    // A shell script that writes what it finds into `out`: whether the
    // keyboard's state file says boot mode, and its working folder.
    QString updater(const QString& out, const QString& stateFile)
    {
        // Each call rewrites the same updater.sh in the scratch folder, so only the last script
        // written exists.
        const QString path = m_scratch.filePath(QStringLiteral("updater.sh"));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The loop polls the state file up to 50 times, 0.1 s apart, so a started script can take
        // about 5 s to write its result. It writes to a .part file and renames it, so a test
        // polling for `out` never reads half a line. %1 is the state file and %2 is `out`, in the
        // order given to arg().
        script.write(QStringLiteral("#!/bin/sh\n"
                                    // The keyboard takes the boot request on its own thread:
                                    // like a real updater, this one waits for the loader.
                                    "mode=normal\n"
                                    "for i in $(seq 50); do\n"
                                    "  if grep -q '\"bootMode\": *true' '%1'; then mode=boot; break; fi\n"
                                    "  sleep 0.1\n"
                                    "done\n"
                                    "echo \"$mode $(pwd) $#\" > '%2.part' && mv '%2.part' '%2'\n")
                         .arg(stateFile, out)
                         .toUtf8());
        script.close();
        // The owner's run permission is added to the permissions already there, so the dialog's
        // check on whether the file can be run passes.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    bool bootRequested() const { return m_keyboard.isInBootMode(); }
};

TEST_F(UpdateDialog, OpensFromTheCommandTheTrayAndTheButtonMenu)
{
    start();
    QMenu* tray = m_window->trayIcon()->menu();
    // Open, About, the update, following the application in front and its
    // rules, the language choice, Exit.
    ASSERT_EQ(tray->actions().size(), 7);
    EXPECT_EQ(tray->actions()[2]->text(), languageFileText("MENU_4"));
    tray->actions()[2]->trigger();
    Dlg& d = m_window->firmware().dialog();
    ASSERT_TRUE(waitUntil([&] { return d.isVisible(); }));
    EXPECT_EQ(d.openCount(), 1);
    EXPECT_EQ(d.size(), d.background().size());
    for (int id : {Dlg::kOpen, Dlg::kUpdate, Dlg::kCancelUpdate, Dlg::kBackup}) {
        EXPECT_TRUE(d.button(id)->isEnabled() && d.button(id)->width() > 1) << id;
        EXPECT_TRUE(d.button(id)->text().isEmpty()) << id; // the pictures alone
        EXPECT_FALSE(d.button(id)->toolTip().isEmpty()) << id;
    }
    EXPECT_FALSE(d.findChild<QWidget*>(QString::number(Dlg::kCombo))->isVisible());
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.openCount(), 0);

    QMenu* menu = m_window->buttonMenu();
    menu->actions()[2]->trigger();
    EXPECT_TRUE(waitUntil([&] { return d.isVisible(); }));
}

TEST_F(UpdateDialog, UpdateWithoutARunnableFileSendsNothing)
{
    // prepare returns the path given to Open, or is null when no Open happens. deleteAfterOpen
    // removes that file before Update. message is the language-file key expected in the last
    // prompt.
    struct Case
    {
        const char* name;
        std::function<QString()> prepare; // the path chosen with Open; none: no Open
        bool deleteAfterOpen;
        const char* message;
    };
    const auto script = [this] {
        return updater(m_scratch.filePath(QStringLiteral("out")),
                       m_scratch.filePath(QStringLiteral("state")));
    };
    // Writes a valid shebang but only owner read and write permissions, so the file exists yet
    // fails the run check. This gives UPDATE_CANNOT_RUN, not UPDATE_NO_FILE.
    const auto unrunnable = [this] {
        QFile file(m_scratch.filePath(QStringLiteral("updater.bin")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return file.fileName();
    };
    // "before any Open" must stay first. reject() closes the dialog the way Escape does, and
    // Escape keeps the chosen path, so a later first case would inherit the previous case's
    // choice.
    const Case cases[] = {
        {"before any Open", nullptr, false, "UPDATE_NO_FILE"},
        {"a file deleted after Open", script, true, "UPDATE_NO_FILE"},
        {"a folder", [this] { return m_scratch.path(); }, false, "UPDATE_NO_FILE"},
        {"a file without the permission to run it", unrunnable, false, "UPDATE_CANNOT_RUN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dlg& d = open();
        const QString path = c.prepare ? c.prepare() : QString();
        if (c.prepare)
            choose(d, path);
        if (c.deleteAfterOpen) {
            ASSERT_TRUE(QFile::remove(path));
        }
        // Requests are cleared before Update so that the emptiness check below covers only this
        // Update.
        m_keyboard.clearRequests();
        dialogCommand(d, Dlg::kUpdate);
        EXPECT_EQ(lastPrompt(), languageFileText(c.message));
        EXPECT_FALSE(bootRequested());
        EXPECT_TRUE(m_keyboard.requests().empty());
        EXPECT_TRUE(d.isVisible());
        // In the first case both values are the empty QString, since Open was never used.
        EXPECT_EQ(d.chosenPath(), path); // nothing was started, so the choice stays
        d.reject();
    }
}

TEST_F(UpdateDialog, ACancelledOpenForgetsTheChoice)
{
    Dlg& d = open();
    const QString script = updater(m_scratch.filePath("out"), m_scratch.filePath("state"));
    choose(d, script);
    EXPECT_EQ(d.chosenPath(), script);
    EXPECT_EQ(d.pathLabel()->toolTip(), QDir::toNativeSeparators(script));
    // The file dialog opened by Open starts in the program's package folder.
    EXPECT_EQ(m_prompter.fileDialogs.back().start, m_program.paths.packageFolder);
    // A cancelled Open clears the choice, and the path label falls back to its hint text with no
    // tooltip.
    choose(d, QString());
    EXPECT_TRUE(d.chosenPath().isEmpty());
    EXPECT_TRUE(d.pathLabel()->toolTip().isEmpty());
    EXPECT_EQ(d.pathLabel()->text(), languageFileText("UPDATE_PATH_HINT"));
    dialogCommand(d, Dlg::kUpdate);
    EXPECT_EQ(lastPrompt(), languageFileText("UPDATE_NO_FILE"));
    EXPECT_FALSE(bootRequested());
}

TEST_F(UpdateDialog, WithoutAKeyboardTheBootRequestIsNotHandedOver)
{
    Dlg& d = open();
    const QString out = m_scratch.filePath("out");
    const QString script = updater(out, m_scratch.filePath("state"));
    choose(d, script);
    // Unplugging before Update leaves no keyboard to put into boot mode, so Update stops with
    // UPDATE_NO_BOOT and keeps both the dialog and the choice.
    m_program.service.unplug();
    dialogCommand(d, Dlg::kUpdate);
    EXPECT_EQ(lastPrompt(), languageFileText("UPDATE_NO_BOOT"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.chosenPath(), script);
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(out)); // the updater was not started
}

TEST_F(UpdateDialog, TheUpdaterStartsInThePackageFolderAfterTheKeyboardEnteredBootMode)
{
    QTemporaryDir package;
    // The package folder is pointed at a fresh temporary folder so that the script's pwd can be
    // compared against it.
    m_program.paths.packageFolder = package.path();
    const QString state = m_scratch.filePath(QStringLiteral("keyboard.json"));
    std::string error;
    // The test keyboard writes its state, boot mode included, to this file, and the script greps
    // it. On failure useStateFile returns false and fills `error`.
    ASSERT_TRUE(m_keyboard.useStateFile(state.toStdString(), error)) << error;
    Dlg& d = open();
    const QString out = m_scratch.filePath(QStringLiteral("updater.out"));
    choose(d, updater(out, state));
    dialogCommand(d, Dlg::kUpdate);
    // The boot request may arrive on the keyboard's own thread, so it is waited for. The 10 s wait
    // for `out` covers the script's own polling of up to 5 s.
    EXPECT_TRUE(waitUntil([this] { return bootRequested(); }, 5000));
    EXPECT_FALSE(d.isVisible()); // started: the dialog closes
    EXPECT_TRUE(d.chosenPath().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }, 10000));
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // In boot mode when it ran, in the package folder, with no arguments.
    EXPECT_EQ(QString::fromUtf8(result.readAll()).trimmed(),
              QStringLiteral("boot %1 0").arg(QFileInfo(package.path()).canonicalFilePath()));
}

TEST_F(UpdateDialog, BackupReportsWhetherTheFileWasWritten)
{
    Dlg& d = open();
    // An ordinary file placed where a folder is expected makes a backup path beneath it fail with
    // the not-a-directory error.
    QFile blocker(m_scratch.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case
    {
        QString path;
        const char* message; // nullptr: none
    };
    // Order matters: the success case writes backup.tsm, and the check after the loop reads it.
    // The cancelled case must not remove it.
    const Case cases[] = {
        {blocker.fileName() + QStringLiteral("/backup.tsm"), "UPDATE_BACKUP_FAILED"},
        {m_scratch.filePath(QStringLiteral("backup.tsm")), "UPDATE_BACKUP_DONE"},
        {QString(), nullptr}, // cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The prompter counts file dialogs among its prompts, so a cancelled Backup adds exactly
        // one entry.
        const std::size_t before = m_prompter.prompts.size();
        m_prompter.fileName = c.path;
        dialogCommand(d, Dlg::kBackup);
        if (!c.message) {
            EXPECT_EQ(m_prompter.prompts.size(), before + 1); // the file dialog only
            continue;
        }
        EXPECT_TRUE(lastPrompt().startsWith(languageFileText(c.message))) << lastPrompt().toStdString();
        // A failure names the file and says why.
        if (std::string_view(c.message) == "UPDATE_BACKUP_FAILED") {
            // The expected reason is the standard library's message for errc::not_a_directory,
            // placed in parentheses after the file name.
            const QString reason =
                QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message());
            EXPECT_TRUE(lastPrompt().endsWith(QStringLiteral("backup.tsm (%1)").arg(reason)))
                << lastPrompt().toStdString();
        }
    }
    // The file written by the success case must pass the profile file check as Valid.
    EXPECT_EQ(storage::checkProfileFile(m_scratch.filePath(QStringLiteral("backup.tsm")).toStdU16String()),
              storage::ProfileFileCheck::Valid);
    EXPECT_FALSE(bootRequested());
    EXPECT_TRUE(d.isVisible());
}

TEST_F(UpdateDialog, EscapeKeepsTheChoiceAndCancelUpdateForgetsIt)
{
    Dlg& d = open();
    const QString script = updater(m_scratch.filePath("out"), m_scratch.filePath("state"));
    choose(d, script);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    open();
    // The kept path is the one Update would start, so the reopened dialog shows it.
    EXPECT_EQ(d.chosenPath(), script);
    EXPECT_EQ(d.pathLabel()->toolTip(), QDir::toNativeSeparators(script));
    // Cancel Update closes the dialog like Escape does, but unlike Escape it clears the chosen
    // path.
    dialogCommand(d, Dlg::kCancelUpdate);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.chosenPath().isEmpty());
    EXPECT_FALSE(bootRequested());
}

// A skin whose button picture is missing: the dialog does not open and the
// window reports the picture, which ends the program.
TEST_F(UpdateDialog, AMissingButtonPictureIsReportedByName)
{
    QTemporaryDir skins;
    const QDir source(m_program.paths.skinFolder);
    // Every skin file is copied into a temporary folder, and then two button pictures are deleted
    // from the copy only.
    for (const QString& name : source.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), skins.filePath(name)));
    ASSERT_TRUE(QFile::remove(skins.filePath(QStringLiteral("update_over.jpg"))));
    ASSERT_TRUE(QFile::remove(skins.filePath(QStringLiteral("Profile_down.jpg"))));
    platform::ModulePaths& paths = m_program.paths;
    // A trailing slash is added because the skin file paths below are built by joining this folder
    // with a file name.
    paths.skinFolder = skins.path() + QLatin1Char('/');
    // Each skin file keeps its name but is redirected into the copied folder, so both dialogs read
    // the damaged skin.
    for (QString* ini : {&paths.mainSkinFile, &paths.profileSkinFile, &paths.updateSkinFile})
        *ini = paths.skinFolder + QFileInfo(*ini).fileName();
    start();
    QSignalSpy failures(m_window, &CTesmarinDlg::dialogFailed);
    command(Dlg::kCommand);
    command(control::kProfileManager);
    // Each of the two commands emits one dialogFailed signal whose first argument names the
    // missing picture. The update failure comes first because its command was sent first.
    ASSERT_EQ(failures.count(), 2);
    EXPECT_TRUE(failures[0][0].toString().contains(QStringLiteral("update_over.jpg")));
    EXPECT_TRUE(failures[1][0].toString().contains(QStringLiteral("Profile_down.jpg")));
    EXPECT_FALSE(m_window->firmware().dialog().isVisible());
    EXPECT_EQ(m_window->firmware().dialog().openCount(), 0);
    EXPECT_EQ(m_window->profiles().manager().openCount(), 0);
}

TEST_F(UpdateDialog, TheExitSequenceClosesTheOpenDialog)
{
    Dlg& d = open();
    // The window's close command is enough to hide an open dialog and bring its open count back to
    // zero.
    command(control::kClose);
    EXPECT_TRUE(waitUntil([&] { return !d.isVisible(); }));
    EXPECT_EQ(d.openCount(), 0);
}

TEST_F(UpdateDialog, EveryButtonIsNamedTabReachesItAndF1OpensTheHelpPage)
{
    Dlg& d = open();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    for (int language = 0; language < 3; ++language) {
        SCOPED_TRACE(language);
        // The check is repeated under three languages, because switching the language changes
        // texts that may serve as accessible names.
        d.languageMessage(language);
        const std::vector<std::string> unnamed = tesmarin::test::unnamedControls(&d);
        EXPECT_TRUE(unnamed.empty()) << "unnamed:\n" << tesmarin::test::listed(unnamed);
    }
    // The icon-only buttons are named by their tooltips.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(d.button(Dlg::kUpdate))->text(QAccessible::Name),
              languageFileText("UPDATE_START_TIP", 2));
    const QList<QWidget*> visited = tesmarin::test::tabCycle(&d);
    for (int id : {Dlg::kOpen, Dlg::kUpdate, Dlg::kCancelUpdate, Dlg::kBackup})
        EXPECT_TRUE(visited.contains(d.button(id))) << id;

    QTextBrowser desktop;
    // Opening file URLs is redirected to the browser's setSource slot, so F1 is captured instead
    // of launching a viewer. The handler is removed afterwards so it cannot outlive `desktop`.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "setSource");
    QTest::keyClick(d.button(Dlg::kOpen), Qt::Key_F1);
    EXPECT_EQ(desktop.source().fileName(), QStringLiteral("index.html"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(d.isVisible());
    d.reject();
}

} // namespace

namespace {

// A script that ends at once with `exitCode`.
QString endingScript(const QString& path, int exitCode)
{
    // Writes a shell script that only exits with the given code, and makes it runnable by its
    // owner.
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(exitCode).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// An updater that fails leaves the keyboard in its loader: the user learns
// what happened and what to do, and replugging the keyboard brings it back.
TEST_F(UpdateDialog, AFailedUpdaterIsToldAndAReplugBringsTheKeyboardBack)
{
    Dlg& d = open();
    choose(d, endingScript(m_scratch.filePath(QStringLiteral("fails.sh")), 3));
    dialogCommand(d, Dlg::kUpdate);
    // The UPDATE_FAILED text is filled with the script's exit code, here 3.
    const QString told = fillText(languageFileText("UPDATE_FAILED"), QStringLiteral("3"));
    EXPECT_TRUE(waitUntil([&] { return lastPrompt() == told; }, 10000)) << lastPrompt().toStdString();
    // The failed updater leaves the keyboard in its loader, so boot mode is still set.
    EXPECT_TRUE(bootRequested());

    // The spy is created before the replug so it records the reload that follows plugging back in.
    QSignalSpy loaded(&m_window->activeProfile(), &ActiveProfile::changed);
    m_program.service.unplug();
    m_program.service.plug();
    EXPECT_FALSE(bootRequested());
    // The keyboard arrives and is read again.
    EXPECT_TRUE(waitUntil(
        [&] {
            // Only a change whose first argument is at least zero and whose kind is Loaded counts
            // as the keyboard being read again.
            return std::any_of(loaded.begin(), loaded.end(), [](const QList<QVariant>& change) {
                return change[0].toInt() >= 0 &&
                       change[1].value<ActiveProfile::Change>() == ActiveProfile::Change::Loaded;
            });
        },
        5000));
}

// An updater that ends well but leaves no keyboard behind is told too, once
// the keyboard has had its time to come back; a keyboard that came back is not.
TEST_F(UpdateDialog, AKeyboardThatDoesNotComeBackAfterTheUpdaterIsTold)
{
    start();
    // The host is assembled from the running window's parts, so the watch reports through the same
    // test prompter.
    const DialogHost host{m_program.paths,
                          m_program.texts.get(),
                          &m_program.settings,
                          &m_window->jobs(),
                          &m_window->keyboard(),
                          &m_prompter,
                          {}};
    // Without an arrival the watch adds exactly one prompt, UPDATE_NOT_BACK. When
    // keyboardArrived() is called right after start, it adds none.
    for (const bool comesBack : {false, true}) {
        SCOPED_TRACE(comesBack);
        // The watch waits 50 ms for the keyboard, well under the 10 s the test allows for the
        // watch to stop running.
        UpdaterWatch watch(m_window, host, std::chrono::milliseconds(50));
        const std::size_t before = m_prompter.prompts.size();
        ASSERT_TRUE(watch.start(endingScript(m_scratch.filePath(QStringLiteral("ends.sh")), 0), QString()));
        if (comesBack)
            watch.keyboardArrived();
        ASSERT_TRUE(waitUntil([&] { return !watch.isRunning(); }, 10000));
        // The short pause gives a late prompt time to appear before the prompts are counted.
        QTest::qWait(200);
        if (comesBack) {
            EXPECT_EQ(m_prompter.prompts.size(), before);
        } else {
            ASSERT_EQ(m_prompter.prompts.size(), before + 1);
            EXPECT_EQ(lastPrompt(), languageFileText("UPDATE_NOT_BACK"));
        }
    }
    // start() returns false when the updater file does not exist.
    EXPECT_FALSE(
        UpdaterWatch(m_window, host).start(m_scratch.filePath(QStringLiteral("no-such-updater")), QString()));
}
