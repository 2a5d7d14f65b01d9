// The program's main window end to end: device presence, the synchronisation
// flows and the window put together as the program does, against the
// emulated keyboard in the same process.

#include "device/commandset.h"
#include "gui/emulatedprogram.h"
#include "gui/languagefile.h"
#include "model/builders.h"
#include "model/keybuttons.h"
#include "model/keycatalog.h"
#include "ui/common/controlids.h"
#include "widgets/trayicon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using emulator::MemoryArea;

namespace {

using tesmarin::testsupport::kKeyA;

// Fixture that runs the whole program in-process. m_keyboard and m_prompter are references into
// m_program and are declared after it, so they are bound once it exists.
class Program : public ::testing::Test
{
protected:
    // With autoOpenSuppressed true the window stays hidden. Start-up waits for the tray's keyboard
    // icon and an idle job queue, then processEvents lets queued interface updates land before the
    // test looks at buttons.
    void start(bool autoOpenSuppressed)
    {
        ASSERT_TRUE(m_program.start(autoOpenSuppressed));
        m_window = &m_program.window();
        // Start-up ends when the keyboard has been read and the tray shows it.
        ASSERT_TRUE(waitUntil([this] {
            return m_window->isInitDone() && m_window->trayIcon() &&
                   m_window->trayIcon()->currentIcon() == widgets::kIconKeyboard &&
                   !m_window->jobs().isRunning();
        }));
        QCoreApplication::processEvents();
    }

    // The Settings area is read as a copy, the active profile byte is changed in it and the whole
    // area is written back with setArea.
    void setKeyboardProfile(int profile)
    {
        auto settings = m_keyboard.area(MemoryArea::Settings);
        settings[device::kActiveProfileOffset] = std::uint8_t(profile);
        m_keyboard.setArea(MemoryArea::Settings, settings);
    }
    int keyboardProfile() const
    {
        return m_keyboard.area(MemoryArea::Settings)[device::kActiveProfileOffset];
    }
    // The key map areas are consecutive enum values, so KeyMap0 plus the profile picks that
    // profile's map; profile 1 gives KeyMap1.
    std::vector<std::uint8_t> keyMap(int profile) const
    {
        return m_keyboard.area(MemoryArea(int(MemoryArea::KeyMap0) + profile));
    }
    std::uint8_t paramByte(std::size_t offset) const { return m_keyboard.area(MemoryArea::Params)[offset]; }
    // Replaces the whole record with the given kind and the values 0, 1 and empty, under the image
    // lock that the window's jobs also take.
    void setRecord(int profile, int slot, model::AssignmentKind kind)
    {
        std::lock_guard lock(m_program.images.imageLock());
        *m_program.images.editImage().recordAt(profile, slot) = {kind, 0, 1, {}};
    }
    // The edit alone does not count as unapplied until the sync view is marked changed; only then
    // do a switch or Apply act on it.
    void editKeyA(int profile)
    {
        setRecord(profile, kKeyA, model::AssignmentKind::Function);
        m_window->syncView().setChanged(true);
    }
    model::AssignmentKind editedKind(int profile, int slot)
    {
        std::lock_guard lock(m_program.images.imageLock());
        return m_program.images.editImage().recordAt(profile, slot)->kind;
    }
    // Visible and not minimised: the only state the tests treat as the window opened.
    bool shownNormally() const { return m_window->isVisible() && !m_window->isMinimized(); }

    EmulatedProgram m_program;
    emulator::EmulatedKeyboard& m_keyboard = m_program.keyboard;
    ScriptedPrompter& m_prompter = m_program.prompter;
    ui::CTesmarinDlg* m_window = nullptr;
};

TEST_F(Program, TheFirstArrivalLoadsTheKeyboardsProfileAndOpensTheWindow)
{
    // The profile is set before start, so the first read after the arrival finds profile index 2.
    setKeyboardProfile(2);
    start(false);
    EXPECT_TRUE(waitUntil([this] { return shownNormally(); }));
    // Index 2 selects the third profile button, which matches the PROFILE_3 name expected below.
    EXPECT_TRUE(m_window->button(ui::control::kProfile1 + 2)->isSelected());
    EXPECT_FALSE(m_window->syncView().isChanged());
    // The profile is named as its button is, not after the program's working copy.
    EXPECT_EQ(m_window->button(ui::control::kProfileManager)->text(), languageFileText("PROFILE_3"));
    // Loading the profile leaves its working copy in the documents folder under 56545/$Profile0.
    EXPECT_TRUE(QFile::exists(m_program.documents.filePath(QStringLiteral("56545/$Profile0"))));
}

TEST_F(Program, StartedWithStartTheWindowStaysHidden)
{
    start(true);
    // The wait gives a late open time to happen before the window is checked as still hidden.
    QTest::qWait(200);
    EXPECT_FALSE(shownNormally());
    EXPECT_EQ(m_window->trayIcon()->currentIcon(), widgets::kIconKeyboard);
}

TEST_F(Program, ASwitchWithUnappliedChangesAsksYesAppliesNoReloads)
{
    start(true);
    const auto before = keyMap(0);
    editKeyA(0);
    // The yes answer applies the edit to profile 0 before the switch to index 1.
    m_prompter.answers = {true};
    m_window->command(ui::control::kProfile1 + 1);
    m_window->jobs().waitForJobs();
    EXPECT_EQ(m_prompter.prompts.back().text, languageFileText("PROFILE_SELECT_PROMPT"));
    // The prompt is raised on the interface thread on behalf of the worker job that makes the
    // switch.
    EXPECT_TRUE(m_prompter.prompts.back().onUiThread); // asked there for the worker
    EXPECT_NE(keyMap(0), before);                      // applied
    EXPECT_EQ(keyboardProfile(), 1);
    EXPECT_TRUE(m_window->button(ui::control::kProfile1 + 1)->isSelected());
    EXPECT_FALSE(m_window->syncView().isChanged());

    const auto profile1 = keyMap(1);
    editKeyA(1);
    // This time no: the edit to profile 1 is dropped, its record is reloaded from the keyboard,
    // and the switch to index 2 still happens.
    m_prompter.answers = {false};
    m_window->command(ui::control::kProfile1 + 2);
    m_window->jobs().waitForJobs();
    EXPECT_EQ(keyMap(1), profile1);                                  // not applied
    EXPECT_EQ(editedKind(1, kKeyA), model::AssignmentKind::Default); // reloaded
    EXPECT_EQ(keyboardProfile(), 2);
    EXPECT_FALSE(m_window->syncView().isChanged());
}

// Restore keeps what the keyboard held first, and says where; the profiles
// are named after the file sent.
TEST_F(Program, ARestoreSaysWhereWhatTheKeyboardHeldIsKept)
{
    start(true);
    // The prompter answers every file dialog with saved.tsm, so Backup writes it and Restore opens
    // the same file.
    m_prompter.fileName = m_program.documents.filePath(QStringLiteral("saved.tsm"));
    m_window->command(ui::control::kCommandBackup);
    m_window->jobs().waitForJobs();
    // Prompts are counted from here, so only those raised by the restore are checked.
    const std::size_t prompts = m_prompter.prompts.size();
    m_window->command(ui::control::kCommandRestore);
    m_window->jobs().waitForJobs();
    // The file dialog, then one message.
    ASSERT_EQ(m_prompter.prompts.size(), prompts + 2);
    EXPECT_EQ(m_prompter.prompts[prompts].text, QStringLiteral("open"));
    const QString told = m_prompter.prompts.back().text;
    // The text before the first %s in the language string is the fixed start of the message, so
    // only that part is compared.
    EXPECT_TRUE(told.startsWith(languageFileText("EXTRA_RESTORE_KEPT").section(QStringLiteral("%s"), 0, 0)))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("/tesmarin/backups/keyboard-"))) << told.toStdString();
    QCoreApplication::processEvents();
    // The profile manager button takes the restored file's base name, saved.
    EXPECT_EQ(m_window->button(ui::control::kProfileManager)->text(), QStringLiteral("saved"));
}

TEST_F(Program, DefaultClearsTheActiveProfilesKeysAndApplies)
{
    start(true);
    const auto factory = keyMap(0);
    editKeyA(0);
    // Slot 256 in profile 0 and kKeyA in profile 1 sit outside and inside the active profile, to
    // show that Default clears only the active one.
    setRecord(0, 256, model::AssignmentKind::PlayMacro); // G1, bank A
    setRecord(1, kKeyA, model::AssignmentKind::Key);     // another profile
    // Apply writes the edits first, so Default has something on the keyboard to undo.
    m_window->command(ui::control::kApply);
    m_window->jobs().waitForJobs();
    ASSERT_NE(keyMap(0), factory);
    ASSERT_FALSE(m_window->syncView().isChanged());
    m_prompter.answers = {true};
    m_window->command(ui::control::kDefault);
    m_window->jobs().waitForJobs();
    EXPECT_EQ(editedKind(0, kKeyA), model::AssignmentKind::Default);
    EXPECT_EQ(editedKind(0, 256), model::AssignmentKind::Default);
    EXPECT_EQ(editedKind(1, kKeyA), model::AssignmentKind::Key);
    // Profile 0's key map matches the factory bytes read at the start again, so Default also wrote
    // the keyboard.
    EXPECT_EQ(keyMap(0), factory);
    EXPECT_FALSE(m_window->syncView().isChanged());
}

// Default writes the keyboard but the working copy cannot be written: the
// user is told which file, why and what it means; what the keyboard took is applied.
TEST_F(Program, DefaultWithAWorkingCopyThatCannotBeWrittenSaysSo)
{
    start(true);
    editKeyA(0);
    m_window->command(ui::control::kApply);
    m_window->jobs().waitForJobs();
    const auto edited = keyMap(0);
    // A folder where the working copy goes: refused to every user, root included.
    const QString workingCopy = m_program.documents.filePath(QStringLiteral("56545/$Profile0"));
    // Removing the working copy and making a folder of the same name makes its next write fail
    // with is_a_directory, whose system message the failure text has to contain.
    ASSERT_TRUE(QFile::remove(workingCopy));
    ASSERT_TRUE(QDir().mkdir(workingCopy));
    // Earlier prompts are cleared, so the count below covers only Default's question and its
    // failure message.
    m_prompter.prompts.clear();
    m_prompter.answers = {true};
    m_window->command(ui::control::kDefault);
    m_window->jobs().waitForJobs();
    EXPECT_NE(keyMap(0), edited); // the keyboard took it
    EXPECT_FALSE(m_window->syncView().isChanged());
    // Apply stays disabled: what the keyboard took counts as applied even though the working copy
    // was not saved.
    EXPECT_FALSE(m_window->button(ui::control::kApply)->isEnabled());
    ASSERT_EQ(m_prompter.prompts.size(), 2u); // the question, then the failure
    const QString message = m_prompter.prompts[1].text;
    EXPECT_TRUE(message.startsWith(
        languageFileText("EXTRA_WORKING_COPY_NOT_SAVED").section(QStringLiteral("%s"), 0, 0)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(workingCopy))) << message.toStdString();
    EXPECT_TRUE(
        message.contains(QString::fromStdString(std::make_error_code(std::errc::is_a_directory).message())))
        << message.toStdString();
}

TEST_F(Program, ApplyWithNoChangeSendsNothing)
{
    start(true);
    m_keyboard.clearRequests();
    m_window->command(ui::control::kApply);
    m_window->jobs().waitForJobs();
    // No change means no request at all reaches the keyboard, and the busy picture is never left
    // showing.
    EXPECT_TRUE(m_keyboard.requests().empty());
    EXPECT_FALSE(m_window->busy().picture()->isVisible());
}

TEST_F(Program, ReportRateWritesByte15OfTheShownProfilesParametersInASession)
{
    start(true);
    // Same checks as the window-only test, but here through the program as it is started: kReport3
    // stores 2 at byte 15, and after the third profile button kReport4 stores 3 at 2 * 42 + 15 =
    // 99.
    m_window->command(ui::control::kReport3);
    m_window->jobs().waitForJobs();
    EXPECT_EQ(paramByte(0 * 42 + 15), 2);

    // Profile 3's button makes profile 2 the lighting panel's profile.
    m_window->command(ui::control::kProfile1 + 2);
    m_window->jobs().waitForJobs();
    m_keyboard.clearRequests();
    m_window->command(ui::control::kReport4);
    m_window->jobs().waitForJobs();
    EXPECT_EQ(paramByte(2 * 42 + 15), 3);
    EXPECT_EQ(paramByte(0 * 42 + 15), 2);
    std::vector<std::uint8_t> commands;
    for (const auto& request : m_keyboard.requests())
        commands.push_back(request.command());
    EXPECT_EQ(commands,
              (std::vector<std::uint8_t>{device::command::kBeginSession, device::command::kWriteParams,
                                         device::command::kEndSession}));
}

TEST_F(Program, TheBankKeyMarksTheGKeysOfTheOtherBank)
{
    start(true);
    {
        std::lock_guard lock(m_program.images.imageLock());
        // Slot 265 in profile 0 gets an assignment, so the first G key button has something to
        // mark once the grid shows bank B.
        m_program.images.editImage().recordAt(0, 265)->kind = model::AssignmentKind::Key; // G1, bank B
    }
    // The injected consumer event is expected to move the key grid to bank 1, where the first G
    // key button then shows as selected.
    m_program.service.injectConsumerEvent(0x02FF);
    EXPECT_TRUE(waitUntil([this] {
        return m_window->keyGrid().bank() == 1 && m_window->button(model::gKeyControls()[0])->isSelected();
    }));
}

} // namespace

// The emulated keyboard's state file stopped taking its memory: the user is
// told once, after the keyboard work that met it, and again only when it
// fails anew.
TEST_F(Program, AStateFileThatCannotBeSavedIsToldOnce)
{
    start(true);
    // An empty job runs only the check that follows every job, which is where a state file failure
    // is told.
    const auto runJob = [this] {
        m_window->jobs().run({[] {}, {}});
        m_window->jobs().waitForJobs();
        QCoreApplication::processEvents();
    };
    const QString told = languageFileText("EXTRA_EMULATED_SAVE_FAILED")
                             .replace(QStringLiteral("%s"), QStringLiteral("disk full"));
    const std::size_t before = m_prompter.prompts.size();
    // The first failure is told once, with the error text in the message; the same error on the
    // next job adds no prompt.
    m_program.stateFileError = "disk full";
    runJob();
    ASSERT_EQ(m_prompter.prompts.size(), before + 1);
    EXPECT_EQ(m_prompter.prompts.back().text, told);
    runJob();
    EXPECT_EQ(m_prompter.prompts.size(), before + 1);
    // A job with no error resets the report, so the next failure counts as new and is told again,
    // making two prompts in all.
    m_program.stateFileError.clear();
    runJob();
    m_program.stateFileError = "disk full";
    runJob();
    EXPECT_EQ(m_prompter.prompts.size(), before + 2);
}
