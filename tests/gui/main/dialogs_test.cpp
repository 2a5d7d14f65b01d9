// The window's two dialogs against a fake keyboard side: their keyboard work
// (the active profile, the reload, the boot-mode request, the backup's write)
// runs as jobs off the UI thread, and the window keeps painting meanwhile.

#include "windowfixture.h"

#include "ui/common/controlids.h"
#include "ui/firmware/updatedialog.h"
#include "ui/profiles/profilemanager.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tesmarin;
using namespace tesmarin::ui;
using namespace tesmarin::ui::test;

namespace {

TEST_F(WindowTest, TheDialogsKeyboardWorkRunsOffTheUiThread)
{
    CTesmarinDlg& w = createWindow();
    m_keyboard->setActiveProfile(0);
    m_keyboard->setTransferTime(std::chrono::milliseconds(30));
    // The window starts without them: each is made when it first opens.
    EXPECT_EQ(w.findChild<CTesmarin_DlgProfile*>(), nullptr);
    EXPECT_EQ(w.findChild<CTesmarin_DlgUpdate*>(), nullptr);

    w.command(control::kProfileManager);
    CTesmarin_DlgProfile& profiles = w.profiles().manager();
    ASSERT_TRUE(waitUntil([&] { return profiles.isVisible(); }));
    profiles.list()->setChecked(2, true);
    profiles.command(CTesmarin_DlgProfile::kOk);
    EXPECT_TRUE(profiles.isApplying()); // queued, not done on the spot
    w.jobs().waitForJobs();
    EXPECT_FALSE(profiles.isVisible());
    const auto calls = m_keyboard->calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "activate 2");
    EXPECT_EQ(calls.back(), "sync");

    QTemporaryDir folder;
    const QString updater = folder.filePath(QStringLiteral("updater.sh"));
    QFile script(updater);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    w.command(CTesmarin_DlgUpdate::kCommand);
    CTesmarin_DlgUpdate& update = w.firmware().dialog();
    ASSERT_TRUE(waitUntil([&] { return update.isVisible(); }));
    const QString backup = folder.filePath(QStringLiteral("backup.tsm"));
    m_prompter.fileName = backup;
    update.command(CTesmarin_DlgUpdate::kBackup);
    w.jobs().waitForJobs();
    m_prompter.fileName = updater;
    update.command(CTesmarin_DlgUpdate::kOpen);
    update.command(CTesmarin_DlgUpdate::kUpdate);
    EXPECT_TRUE(update.isBusy());
    w.jobs().waitForJobs();
    EXPECT_FALSE(update.isVisible());
    const auto after = m_keyboard->calls();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[after.size() - 2], "write " + backup.toStdString());
    EXPECT_EQ(after.back(), "boot");
    EXPECT_TRUE(m_keyboard->ranOnlyOffThread(QThread::currentThreadId()));
}

} // namespace
