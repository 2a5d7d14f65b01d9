/*
 * These tests run storage::ProfileSync against an emulated keyboard link and a RecordingView, and
 * check each flow: sync from the keyboard, apply, profile switch, restore and backup. For each
 * flow they check what reaches the keyboard, what lands on disk and which entries the view logs.
 * The Flows fixture gives every test a fresh documents folder, a default edit image and a
 * ProfileSync whose documents callback returns that folder. Tests call takeLog before the flow
 * under test to drop earlier entries, so the later comparison sees only that flow's entries. Every
 * read or edit of the edit image happens while imageLock is held.
 */
#include "device/emulatedlink.h"
#include "model/builders.h"
#include "scratchfolder.h"
#include "storage/profilefile.h"
#include "storage/profilesync.h"
#include "sync/recordingview.h"

#include <utility>

#include <gtest/gtest.h>

#include <fstream>

using namespace tesmarin;
using device::command::kWriteKeyMap;
using device::command::kWriteMacroArea;
using emulator::MemoryArea;
using model::AssignmentKind;
using model::KeyAssignment;
using model::KeyDirection;
using model::KeyId;
using model::MacroRecord;
using model::ProfileImage;
using storage::Answer;
using storage::ChangedState;
using testsupport::EmulatedLink;
using testsupport::makeMacro;
using testsupport::RecordingView;
using testsupport::recordOf;

namespace fs = std::filesystem;

namespace {

using tesmarin::testsupport::kKeyA;
// A second key id, used where a record must name a key other than kKeyA.
constexpr KeyId kLeftShift = 0x02A;

using tesmarin::test::fileBytes;

// ASSERT_TRUE can only be used in a void function, so fillEveryKind is wrapped here; a failed
// assertion returns from this helper only, and the calling test carries on.
void fillImage(ProfileImage& image)
{
    ASSERT_TRUE(testsupport::fillEveryKind(image));
}

// The members are initialised in declaration order, so sync is built last, after images, k,
// defaults and view, which it takes by reference.
struct Flows : ::testing::Test
{
    Flows()
    {
        // Clears anything left in this process's folder before the test starts.
        fs::remove_all(documents);
        // 8192 is enough room for the filled image's macros; AFailedApplyKeepsTheChangedState
        // lowers it to 16 to force a refusal.
        k.commands().setMacroCapacity(8192);
        std::scoped_lock lock(images.imageLock());
        // Every test starts from the default image, so any record a test does not set reads as the
        // default.
        images.editImage().createDefaultImage();
    }
    ~Flows() override { fs::remove_all(documents); }

    // The file the flows keep as the working copy inside the documents folder; tests read it back
    // or block it.
    fs::path workingCopy() const { return documents / "56545" / "$Profile0"; }
    // Puts a pending edit in place: kKeyA in the keyboard's active profile becomes a Function
    // record, and the view is marked changed, as Apply and a profile switch expect.
    void makeChange()
    {
        std::scoped_lock lock(images.imageLock());
        recordOf(images.editImage(), k.commands().activeProfile(),
                 kKeyA) = {AssignmentKind::Function, 0, 1, {}};
        view.changed = true;
    }
    // Writes the active profile straight into the emulated keyboard's settings area, then calls
    // forgetActiveProfile so the commands do not keep using the profile they had before.
    void setActiveOnKeyboard(int profile)
    {
        auto settings = k.keyboard.area(MemoryArea::Settings);
        settings[device::kActiveProfileOffset] = std::uint8_t(profile);
        k.keyboard.setArea(MemoryArea::Settings, settings);
        k.commands().forgetActiveProfile();
    }
    // Reads the keyboard's own settings byte rather than asking the commands, so a switch is
    // checked on the device side.
    int activeOnKeyboard() const
    {
        return k.keyboard.area(MemoryArea::Settings)[device::kActiveProfileOffset];
    }
    // Writes a file of every record kind plus macros; writeProfileFile returns 1 on success.
    fs::path writeRestoreFile()
    {
        ProfileImage image;
        fillImage(image);
        const fs::path path = documents / "restore.tsm";
        fs::create_directories(documents);
        EXPECT_EQ(storage::writeProfileFile(path, image), 1);
        return path;
    }

    // The process id in the name keeps test processes that run in parallel from sharing one
    // folder.
    const fs::path documents = fs::path(::testing::TempDir()) / ("sync-docs-" + std::to_string(::getpid()));
    EmulatedLink k;
    device::DefaultKeyMap defaults;
    model::ProfileImages images;
    RecordingView view;
    storage::ProfileSync sync{images, k.commands(), defaults, view, [this] { return documents; }};
};

} // namespace

// With ChangedState::Keep the sync only redraws and the changed flag set just before survives;
// Clear adds "unchanged" and loads the keyboard's contents into the edit image.
TEST_F(Flows, SyncWritesTheWorkingCopyAndLoadsTheKeyboard)
{
    const fs::path file = writeRestoreFile();
    ASSERT_EQ(sync.restoreFromPath(file), 1);
    view.changed = true;
    view.takeLog();

    EXPECT_EQ(sync.syncFromKeyboard(ChangedState::Keep), 1);
    EXPECT_EQ(view.takeLog(), std::vector<std::string>{"redraw"});
    EXPECT_TRUE(view.changed);
    // The working copy's size is fixed: one part of 32832 bytes and two of 16512.
    EXPECT_EQ(fileBytes(workingCopy()).size(), 32832u + 2 * 16512u);

    EXPECT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    EXPECT_EQ(view.takeLog(), (std::vector<std::string>{"redraw", "unchanged"}));
    std::scoped_lock lock(images.imageLock());
    // After the restore, profile 1 holds a Media record on kKeyA and the keyboard holds 2 macros,
    // which the sync brings into the edit image.
    EXPECT_EQ(recordOf(images.editImage(), 1, kKeyA).kind, AssignmentKind::Media);
    EXPECT_EQ(images.editImage().macroCount(), 2);
}

// What Restore sent, Sync reads back: every kind the keyboard holds, and the macros.
TEST_F(Flows, RestoreThenSyncGivesBackTheSameAssignmentsAndMacros)
{
    ProfileImage original;
    fillImage(original);
    ASSERT_EQ(sync.restoreFromPath(writeRestoreFile()), 1);
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);

    std::scoped_lock lock(images.imageLock());
    ProfileImage& image = images.editImage();
    // Checks the three profile areas record by record; play-macro values are checked separately
    // below.
    for (int area = 0; area < 3; ++area) {
        for (int i = 0; i < model::kRecordsPerArea; ++i) {
            const KeyAssignment& got = *image.recordAt(area, i);
            const KeyAssignment& sent = *original.recordAt(area, i);
            EXPECT_EQ(got.kind, sent.kind) << "area " << area << " record " << i;
            // Play-macro records come back with the macro's position + 1 as id.
            if (sent.kind != AssignmentKind::PlayMacro) {
                EXPECT_EQ(got.value, sent.value) << "area " << area << " record " << i;
            }
        }
    }
    // Worked case: in this image kKeyA in profile 0 plays the second macro, so it comes back as 2,
    // and left shift in profile 2 plays the first, so it comes back as 1.
    EXPECT_EQ(recordOf(image, 0, kKeyA).value, 2u);
    EXPECT_EQ(recordOf(image, 2, kLeftShift).value, 1u);
    ASSERT_EQ(image.macroCount(), 2);
    for (std::size_t i = 0; i < 2; ++i) {
        const MacroRecord& got = image.macros()[i];
        const MacroRecord& sent = original.macros()[i];
        EXPECT_EQ(got.name(), sent.name());
        EXPECT_EQ(got.repeatCount, sent.repeatCount);
        // Macro ids are renumbered 1 and 2 by list position, whatever ids the file held.
        EXPECT_EQ(got.macroId, i + 1);
        ASSERT_EQ(got.eventCount, sent.eventCount);
        for (std::size_t e = 0; e < got.eventCount; ++e)
            EXPECT_EQ(got.events[e], sent.events[e]) << "macro " << i << " event " << e;
    }
}

TEST_F(Flows, SyncWithoutAKeyboardLoadsTheDefaultImageAndKeepsTheWorkingCopy)
{
    // The first sync writes a working copy, whose bytes are kept to show that the failing sync
    // leaves them alone.
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    const auto before = fileBytes(workingCopy());
    {
        std::scoped_lock lock(images.imageLock());
        recordOf(images.editImage(), 0, kKeyA).kind = AssignmentKind::Disabled;
    }
    // With the keyboard unplugged and the cached profile dropped, the next sync cannot read the
    // device.
    k.service.unplug();
    k.commands().forgetActiveProfile();
    view.takeLog();
    EXPECT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    // A failed read still ends with a redraw and an unchanged state, and then reports the read
    // failure.
    EXPECT_EQ(view.takeLog(),
              (std::vector<std::string>{"redraw", "unchanged", "message EXTRA_KEYBOARD_READ_FAILED"}));
    EXPECT_EQ(fileBytes(workingCopy()), before);
    std::scoped_lock lock(images.imageLock());
    // The Disabled edit made above is gone: the edit image's main block is the default one again.
    EXPECT_EQ(*images.editImage().mainBlock(), *model::makeDefaultMainBlock());
}

// Without pending changes, Apply only shows the busy indicator and sends no command at all.
TEST_F(Flows, ApplyWithoutChangesOnlyShowsTheBusyIndicator)
{
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    view.takeLog();
    k.keyboard.clearRequests();
    sync.applyToKeyboard();
    EXPECT_EQ(view.takeLog(), (std::vector<std::string>{"busy", "idle"}));
    EXPECT_TRUE(k.received().empty());
}

// With profile 2 active, Apply sends six key-map writes, the first at address 1024, plus one
// macro-area write.
TEST_F(Flows, ApplySendsTheActiveProfileOnlyAndClearsTheChangedState)
{
    setActiveOnKeyboard(2);
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    makeChange();
    view.takeLog();
    k.keyboard.clearRequests();
    sync.applyToKeyboard();
    EXPECT_EQ(view.takeLog(), (std::vector<std::string>{"busy", "unchanged", "idle"}));
    const auto maps = k.received(kWriteKeyMap);
    ASSERT_EQ(maps.size(), 6u);
    EXPECT_EQ(maps.front().address(), 1024);
    EXPECT_EQ(k.received(kWriteMacroArea).size(), 1u);
    // The working copy holds the applied image.
    ProfileImage saved;
    ASSERT_EQ(storage::loadProfileFile(workingCopy(), saved), 1);
    // The applied edit lands in profile 2, the profile that makeChange targeted because it was
    // active.
    EXPECT_EQ(recordOf(saved, 2, kKeyA).kind, AssignmentKind::Function);
}

// Three failures in a row: macros too long, key map refused, keyboard gone. After each one the
// changed flag stays set.
TEST_F(Flows, AFailedApplyKeepsTheChangedState)
{
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    {
        std::scoped_lock lock(images.imageLock());
        images.editImage().setMacros({makeMacro(1, u"m", {{10, kKeyA, KeyDirection::Down}})});
    }
    makeChange();

    // The keyboard's macro area is too small for the macros.
    k.commands().setMacroCapacity(16);
    k.keyboard.clearRequests();
    view.takeLog();
    sync.applyToKeyboard();
    EXPECT_TRUE(view.changed);
    // The size check fails before anything is sent, so the keyboard receives no request.
    EXPECT_EQ(view.takeLog(), (std::vector<std::string>{"busy", "message EXTRA_MACRO_TOO_LONG", "idle"}));
    EXPECT_TRUE(k.received().empty());

    // The keyboard refuses the key map.
    k.commands().setMacroCapacity(8192);
    // The keyboard refuses kWriteKeyMap three times with an out-of-range status.
    k.service.setFaults({.refusals = 3,
                         .refusalStatus = device::CommandReport::kStatusOutOfRange,
                         .refusedCommand = kWriteKeyMap});
    sync.applyToKeyboard();
    EXPECT_TRUE(view.changed);

    // No keyboard.
    k.service.unplug();
    sync.applyToKeyboard();
    EXPECT_TRUE(view.changed);
}

// A request for profile 5 lands on profile 0: the keyboard's byte becomes 0 and row 0 is selected.
TEST_F(Flows, SwitchingToProfileFiveSwitchesToZero)
{
    setActiveOnKeyboard(2);
    EXPECT_EQ(sync.switchProfile(5), 1);
    EXPECT_EQ(activeOnKeyboard(), 0);
    EXPECT_EQ(view.takeLog(), (std::vector<std::string>{"select row 0", "redraw", "profile name"}));
}

// When the settings write is refused, switchProfile returns 0, selects no row and shows the
// failure; the keyboard stays on profile 0.
TEST_F(Flows, ASwitchTheKeyboardDidNotTakeIsToldAndSelectsNoRow)
{
    k.service.setFaults({.refusals = 3, .refusedCommand = device::command::kWriteSettings});
    EXPECT_EQ(sync.switchProfile(1), 0);
    EXPECT_EQ(view.takeLog(),
              (std::vector<std::string>{"redraw", "profile name", "message EXTRA_PROFILE_SWITCH_FAILED"}));
    EXPECT_EQ(activeOnKeyboard(), 0);
}

// While the key editor is open, the switch shows only its prompt and touches nothing else.
TEST_F(Flows, SwitchIsRefusedWhileTheKeyEditorIsOpen)
{
    view.editorOpen = true;
    EXPECT_EQ(sync.switchProfile(1), 0);
    EXPECT_EQ(view.takeLog(), std::vector<std::string>{"message PROFILE_SEELCT_PROMPT2"});
    EXPECT_EQ(activeOnKeyboard(), 0);
}

// Answering No drops the edit: the working copy is loaded again, so kKeyA in profile 0 is Default;
// the state is cleared and the switch to profile 1 goes ahead.
TEST_F(Flows, AnsweringNoReloadsTheWorkingCopyThenSwitches)
{
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    makeChange();
    view.takeLog();
    view.answer = Answer::No;
    EXPECT_EQ(sync.switchProfile(1), 1);
    EXPECT_EQ(view.takeLog(),
              (std::vector<std::string>{"ask PROFILE_SELECT_PROMPT", "unchanged", "redraw", "profile name"}));
    EXPECT_EQ(activeOnKeyboard(), 1);
    std::scoped_lock lock(images.imageLock());
    EXPECT_EQ(recordOf(images.editImage(), 0, kKeyA).kind, AssignmentKind::Default);
}

TEST_F(Flows, AnsweringYesAppliesFirstAndAsksOnlyOnce)
{
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    makeChange();
    view.takeLog();
    view.answer = Answer::Yes;
    // Yes applies first; a switch started while that Apply runs does not ask again.
    view.onBusy = [this, reentered = false]() mutable {
        if (!std::exchange(reentered, true))
            sync.switchProfile(2);
    };
    EXPECT_EQ(sync.switchProfile(1), 1);
    const auto log = view.takeLog();
    // The nested switch runs while the Yes-triggered Apply is busy, and it does not ask again: the
    // prompt appears once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "ask PROFILE_SELECT_PROMPT"), 1);
    EXPECT_EQ(activeOnKeyboard(), 1);
    ProfileImage saved;
    ASSERT_EQ(storage::loadProfileFile(workingCopy(), saved), 1);
    // Yes wrote the edit to the working copy before the switch to profile 1.
    EXPECT_EQ(recordOf(saved, 0, kKeyA).kind, AssignmentKind::Function);
    // The manager's changed flag alone asks too.
    view.managerChanged = true;
    view.answer = Answer::No;
    view.onBusy = nullptr;
    EXPECT_EQ(sync.switchProfile(0), 1);
    EXPECT_TRUE(view.saw("ask PROFILE_SELECT_PROMPT"));
}

// Restore writes every profile, not just the active one: 18 key-map writes, six per profile,
// starting at addresses 0, 512 and 1024.
TEST_F(Flows, RestoreSendsAllThreeMapsAndTheWorkingCopy)
{
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    view.openPath = writeRestoreFile();
    view.changed = true;
    view.takeLog();
    k.keyboard.clearRequests();
    sync.restoreFromFile();
    // The user learns where what the keyboard held before is kept.
    EXPECT_EQ(view.takeLog(), (std::vector<std::string>{"open dialog (*.tsm)|*.tsm|(*.*)|*.*|| tsm", "redraw",
                                                        "unchanged", "kept backups"}));
    const auto maps = k.received(kWriteKeyMap);
    ASSERT_EQ(maps.size(), 18u);
    EXPECT_EQ(maps[0].address(), 0);
    EXPECT_EQ(maps[6].address(), 512);
    EXPECT_EQ(maps[12].address(), 1024);
    // After a restore, the working copy is byte for byte the restored file.
    EXPECT_EQ(fileBytes(workingCopy()), fileBytes(*view.openPath));
}

TEST_F(Flows, ARefusedRestoreFileChangesNothing)
{
    fs::create_directories(documents);
    const fs::path bad = documents / "bad.tsm";
    std::vector<std::uint8_t> bytes = fileBytes(writeRestoreFile());
    // A single flipped byte makes the header check fail.
    bytes[4] ^= 1; // format version, header sum now wrong too
    std::ofstream(bad, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    {
        std::scoped_lock lock(images.imageLock());
        recordOf(images.editImage(), 0, kKeyA).kind = AssignmentKind::Disabled;
    }
    k.keyboard.clearRequests();
    view.openPath = bad;
    sync.restoreFromFile();
    // One message: the format error, which names the file.
    EXPECT_EQ(view.takeLog(),
              (std::vector<std::string>{"open dialog (*.tsm)|*.tsm|(*.*)|*.*|| tsm", "format error"}));
    // A refused file sends nothing to the keyboard.
    EXPECT_TRUE(k.received().empty());
    // A file that is not there has no format error to name it: the restore says it failed.
    EXPECT_NE(sync.restoreFromPath(documents / "missing.tsm"), 1);
    // A missing file makes restoreFromPath return something other than 1 and log a single message.
    EXPECT_EQ(view.takeLog(), (std::vector<std::string>{"message 254"}));
    std::scoped_lock lock(images.imageLock());
    // Neither refusal touched the Disabled edit.
    EXPECT_EQ(recordOf(images.editImage(), 0, kKeyA).kind, AssignmentKind::Disabled);

    // Cancelled dialogs do nothing.
    view.openPath.reset();
    view.savePath.reset();
    sync.restoreFromFile();
    sync.backupToFile();
    // Each cancelled dialog logs only its own dialog line, so two entries in all.
    EXPECT_EQ(view.takeLog().size(), 2u);
}

// The backup is a valid profile file, and its main block and macro count match the edit image at
// the time of saving.
TEST_F(Flows, BackupWritesTheEditImage)
{
    {
        std::scoped_lock lock(images.imageLock());
        fillImage(images.editImage());
    }
    fs::create_directories(documents);
    view.savePath = documents / "backup.tsm";
    sync.backupToFile();
    EXPECT_EQ(view.takeLog(), std::vector<std::string>{"save dialog (*.tsm)|*.tsm|(*.*)|*.*|| tsm"});
    EXPECT_EQ(storage::checkProfileFile(*view.savePath), storage::ProfileFileCheck::Valid);
    ProfileImage saved;
    ASSERT_EQ(storage::loadProfileFile(*view.savePath, saved), 1);
    std::scoped_lock lock(images.imageLock());
    EXPECT_EQ(*saved.mainBlock(), *images.editImage().mainBlock());
    EXPECT_EQ(saved.macroCount(), 2);
}

// A file the flows cannot write is reported with its name and the reason,
// each time it fails; what went to the keyboard stays sent, and so applied.
TEST_F(Flows, AFileThatCannotBeWrittenIsShownWithItsReason)
{
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    // Something the program cannot replace sits where the working copy goes
    // (a folder: refused to every user, root included).
    fs::remove(workingCopy());
    fs::create_directory(workingCopy());
    const std::string blocked =
        "working copy write failed $Profile0: " + std::make_error_code(std::errc::is_a_directory).message();

    makeChange();
    view.takeLog();
    k.keyboard.clearRequests();
    sync.applyToKeyboard();
    EXPECT_TRUE(view.saw(blocked));
    // The keyboard accepted the key maps, so the changed flag is cleared even though the working
    // copy could not be written.
    EXPECT_FALSE(view.changed);
    EXPECT_FALSE(k.received(kWriteKeyMap).empty());

    view.takeLog();
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    // The failure is reported again on the next sync, not only the first time.
    EXPECT_TRUE(view.saw(blocked));

    view.takeLog();
    view.savePath = documents / "no such folder" / "backup.tsm";
    sync.backupToFile();
    EXPECT_TRUE(view.saw("write failed backup.tsm: " +
                         std::make_error_code(std::errc::no_such_file_or_directory).message()));
    // A backup into a missing folder reports no_such_file_or_directory and leaves no file behind.
    EXPECT_FALSE(fs::exists(*view.savePath));
}

// The keyboard has no room for G-key records nor for the texts of
// launch-program and text-block records: an arrival and the automatic backup
// take them from the working copy, unless the keyboard now holds something
// else for that key.
TEST_F(Flows, ADownloadKeepsWhatOnlyTheWorkingCopyHolds)
{
    constexpr KeyId kKeyB = 0x030;
    constexpr KeyId kKeyC = 0x02E;
    // The first record of bank A and the ninth of bank B, both G-key records, which the keyboard
    // cannot hold.
    const int g1 = model::kGKeyBankAFirstRecord;
    const int g9b = model::kGKeyBankBFirstRecord + 8;
    ProfileImage kept;
    fillImage(kept);
    *kept.recordAt(0, g1) = {AssignmentKind::Function, model::gkeyCodeOfRecord(g1), 3, {}};
    *kept.recordAt(1, g9b) = {AssignmentKind::PlayMacro, model::gkeyCodeOfRecord(g9b), 9, {}};
    *kept.recordAt(3, 5) = {AssignmentKind::Key, 0, kKeyA, {}};
    recordOf(kept, 0, kKeyA) = {AssignmentKind::TextBlock, 0, 0, {}};
    kept.setSlotText(0, int(model::rowOf(kKeyA)), u"hello");
    recordOf(kept, 1, kKeyB) = {AssignmentKind::LaunchProgram, 0, 0, {}};
    kept.setSlotText(1, int(model::rowOf(kKeyB)), u"/usr/bin/true");
    recordOf(kept, 0, kKeyC) = {AssignmentKind::TextBlock, 0, 0, {}};
    kept.setSlotText(0, int(model::rowOf(kKeyC)), u"gone");
    // The keyboard got the same, except C, which was changed elsewhere.
    ProfileImage sent;
    fillImage(sent);
    // The keyboard copy gets every record of kept, and then kKeyC is replaced by a Key record, as
    // if changed elsewhere.
    for (int area = 0; area < model::kProfileAreaCount; ++area)
        for (int i = 0; i < model::kRecordsPerArea; ++i)
            *sent.recordAt(area, i) = *kept.recordAt(area, i);
    recordOf(sent, 0, kKeyC) = {AssignmentKind::Key, 0, kLeftShift, {}};
    fs::create_directories(documents / "56545");
    const fs::path restored = documents / "sent.tsm";
    ASSERT_EQ(storage::writeProfileFile(restored, sent), 1);
    ASSERT_EQ(sync.restoreFromPath(restored), 1);
    // Written after restoreFromPath, which leaves its own file as the working copy; this way the
    // next sync reads kept.
    ASSERT_EQ(storage::writeProfileFile(workingCopy(), kept), 1);

    const auto expectKept = [&](ProfileImage& image, const std::string& where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(*image.recordAt(0, g1), *kept.recordAt(0, g1));
        // The macro played is the second in the list, which the keyboard numbers 2.
        EXPECT_EQ(image.recordAt(1, g9b)->kind, AssignmentKind::PlayMacro);
        EXPECT_EQ(image.recordAt(1, g9b)->value, 2u);
        EXPECT_EQ(image.recordAt(3, 5)->kind, AssignmentKind::Key);
        EXPECT_EQ(recordOf(image, 0, kKeyA).kind, AssignmentKind::TextBlock);
        EXPECT_EQ(image.slotAt(0, int(model::rowOf(kKeyA)))->text(), u"hello");
        EXPECT_EQ(recordOf(image, 1, kKeyB).kind, AssignmentKind::LaunchProgram);
        EXPECT_EQ(image.slotAt(1, int(model::rowOf(kKeyB)))->text(), u"/usr/bin/true");
        EXPECT_EQ(recordOf(image, 0, kKeyC).kind, AssignmentKind::Key);
        // kKeyC's text is dropped because the keyboard now holds a Key record for it.
        EXPECT_TRUE(image.slotAt(0, int(model::rowOf(kKeyC)))->isEmpty());
        // What the keyboard holds is the keyboard's.
        EXPECT_EQ(recordOf(image, 1, kKeyA).kind, AssignmentKind::Media);
    };

    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    {
        std::scoped_lock lock(images.imageLock());
        expectKept(images.editImage(), "arrival");
    }
    ProfileImage file;
    ASSERT_EQ(storage::loadProfileFile(workingCopy(), file), 1);
    expectKept(file, "working copy");

    const fs::path data = documents / "data";
    // XDG_DATA_HOME is pointed into the test folder so that the automatic backup written by
    // restoreFromPath lands there; the old value is put back afterwards.
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ASSERT_EQ(sync.restoreFromPath(restored), 1);
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    ProfileImage backup;
    // The automatic backup taken during this restore must have a path, and it must hold the same
    // kept records.
    ASSERT_FALSE(sync.lastAutoBackup().path.empty());
    ASSERT_EQ(storage::loadProfileFile(sync.lastAutoBackup().path, backup), 1);
    expectKept(backup, "automatic backup");
}

// A working copy that could not be written at arrival is missing; Apply
// tries again, and says so when it fails again.
TEST_F(Flows, ApplyWritesAWorkingCopyThatAnArrivalCouldNotWrite)
{
    // A directory sits at the working copy path before the first sync, so the sync cannot write
    // the working copy.
    fs::create_directories(workingCopy().parent_path());
    fs::create_directory(workingCopy());
    ASSERT_EQ(sync.syncFromKeyboard(ChangedState::Clear), 1);
    EXPECT_TRUE(view.saw("working copy write failed $Profile0: " +
                         std::make_error_code(std::errc::is_a_directory).message()));
    // With the directory removed, Apply writes the working copy as a valid file and clears the
    // changed state.
    fs::remove(workingCopy());

    makeChange();
    view.takeLog();
    sync.applyToKeyboard();
    EXPECT_FALSE(view.changed);
    EXPECT_TRUE(fs::is_regular_file(workingCopy()));
    EXPECT_EQ(storage::checkProfileFile(workingCopy()), storage::ProfileFileCheck::Valid);
}
