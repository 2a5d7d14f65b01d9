// Automatic backups of the keyboard before a restore: what they hold, how
// they are named and which are kept; and the check of a backup for records
// that play macros the keyboard lacks.

#include "device/emulatedlink.h"
#include "model/builders.h"
#include "scratchfolder.h"
#include "storage/autobackup.h"
#include "storage/profilefile.h"
#include "storage/profilesync.h"
#include "sync/recordingview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace tesmarin;
using model::AssignmentKind;
using testsupport::EmulatedLink;
using testsupport::RecordingView;
namespace fs = std::filesystem;
using tesmarin::test::namesIn;

namespace {

using tesmarin::test::fileBytes;

// 2026-12-17 09:30:00 local time, and `seconds` later.
std::chrono::system_clock::time_point at(int seconds)
{
    // tm_isdst -1 lets mktime decide on daylight saving, so the time matches the local clock that
    // the backup names are built from.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 17;
    local.tm_hour = 9;
    local.tm_min = 30;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::seconds(seconds);
}

// The backups folder is not created here, so a test can check that a backup creates it only when
// one is written.
struct AutoBackups : ::testing::Test
{
    EmulatedLink k;
    device::DefaultKeyMap defaults;
    RecordingView view;
    test::ScratchFolder scratch{"tesmarin-autobackup"};
    const fs::path folder = scratch.path() / "backups";
};

} // namespace

// The name comes from the given time and the contents are exactly the bytes downloadImage reads,
// in a file that checkProfileFile accepts.
TEST_F(AutoBackups, ABackupHoldsWhatTheKeyboardHeldUnderTheTimeItWasMade)
{
    const storage::AutoBackup kept =
        storage::keepAutoBackup({k.commands(), defaults, view}, folder, {}, at(5));
    ASSERT_FALSE(kept.error) << kept.error.message();
    EXPECT_EQ(kept.path, folder / "keyboard-20261217-093005.tsm");
    EXPECT_EQ(storage::checkProfileFile(kept.path), storage::ProfileFileCheck::Valid);
    EXPECT_EQ(fileBytes(kept.path), *device::downloadImage({k.commands(), defaults, view}));

    // A second backup within the same second gets a name of its own.
    EXPECT_EQ(storage::keepAutoBackup({k.commands(), defaults, view}, folder, {}, at(5)).path,
              folder / "keyboard-20261217-093005-2.tsm");
}

// Six backups one second apart, then nine more in the last second (serials 2 to 10), leave only
// the five newest: serials 6 to 10. So the serials are ordered as numbers. Files whose names do
// not fully match the backup pattern, such as the "-x" one, are left in place.
TEST_F(AutoBackups, OnlyTheLastFewAreKeptAndNothingElseInTheFolderIsTouched)
{
    fs::create_directories(folder);
    const std::vector<std::string> others = {"keyboard-notes.tsm", "keyboard-20261217-093000-x.tsm",
                                             "mine.tsm"};
    for (const std::string& name : others)
        std::ofstream(folder / name) << "the user's";
    for (int second = 1; second <= 6; ++second)
        ASSERT_FALSE(
            storage::keepAutoBackup({k.commands(), defaults, view}, folder, {}, at(second)).path.empty());
    // Two within one second: "-10" comes after "-9", not before "-2".
    for (int serial = 2; serial <= 10; ++serial)
        storage::keepAutoBackup({k.commands(), defaults, view}, folder, {}, at(6));
    std::vector<std::string> expected = others;
    for (const char* kept : {"keyboard-20261217-093006-10.tsm", "keyboard-20261217-093006-6.tsm",
                             "keyboard-20261217-093006-7.tsm", "keyboard-20261217-093006-8.tsm",
                             "keyboard-20261217-093006-9.tsm"})
        expected.push_back(kept);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
}

// A keyboard that does not answer counts as tried, but it gives no path and no error, and no
// folder is created.
TEST_F(AutoBackups, AKeyboardThatDoesNotAnswerLeavesNothing)
{
    k.commands().forgetActiveProfile();
    k.service.unplug();
    const storage::AutoBackup kept =
        storage::keepAutoBackup({k.commands(), defaults, view}, folder, {}, at(0));
    EXPECT_TRUE(kept.tried);
    EXPECT_TRUE(kept.path.empty());
    EXPECT_FALSE(kept.error);
    EXPECT_FALSE(fs::exists(folder));
}

// XDG_DATA_HOME decides the folder; when it is empty, HOME/.local/share is used in its place.
TEST_F(AutoBackups, TheFolderIsInTheUsersDataFolder)
{
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(storage::autoBackupFolderFromEnvironment(), fs::path("/data/home/tesmarin/backups"));
    ::setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(storage::autoBackupFolderFromEnvironment(),
              fs::path(std::getenv("HOME")) / ".local" / "share" / "tesmarin" / "backups");
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

// A restore keeps what the keyboard held before it overwrites it.
TEST_F(AutoBackups, RestoreKeepsTheKeyboardsFormerContentsFirst)
{
    // Pointing XDG_DATA_HOME at the scratch folder makes the restore's automatic backup land
    // there. The backup holds the contents from before the restore, and the keyboard ends up
    // different afterwards.
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    const std::vector<std::uint8_t> before = *device::downloadImage({k.commands(), defaults, view});
    model::ProfileImage image;
    ASSERT_TRUE(testsupport::fillEveryKind(image));
    const fs::path file = scratch.path() / "restore.tsm";
    ASSERT_EQ(storage::writeProfileFile(file, image), 1);
    model::ProfileImages images;
    k.commands().setMacroCapacity(8192);
    storage::ProfileSync sync(images, k.commands(), defaults, view, [this] { return scratch.path(); });
    ASSERT_EQ(sync.restoreFromPath(file), 1);
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);

    const fs::path kept = sync.lastAutoBackup().path;
    EXPECT_EQ(kept.parent_path(), scratch.path() / "tesmarin" / "backups");
    EXPECT_EQ(fileBytes(kept), before);
    EXPECT_NE(*device::downloadImage({k.commands(), defaults, view}), before);
}

// Only macro 1 exists. Records in areas 1 and 2 that play macros 2 and 7 are reported, in order,
// as (profile, record, macro). Area 3 is not searched, and a Key record with value 2 is not a
// macro play.
TEST(MissingMacros, RecordsPlayingMacrosTheImageLacksAreFound)
{
    model::ProfileImage image;
    ASSERT_TRUE(image.createDefaultImage());
    image.setMacros({testsupport::makeMacro(1, u"Held")});
    *image.recordAt(0, 30) = {AssignmentKind::PlayMacro, 0, 1, {}};
    *image.recordAt(1, 31) = {AssignmentKind::PlayMacro, 0, 2, {}};
    *image.recordAt(2, 260) = {AssignmentKind::PlayMacro, 0, 7, {}};
    *image.recordAt(3, 32) = {AssignmentKind::PlayMacro, 0, 8, {}}; // area 3 is no profile
    *image.recordAt(0, 33) = {AssignmentKind::Key, 0, 2, {}};
    const std::vector<storage::MissingMacro> missing = storage::missingMacros(image);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(std::tie(missing[0].profile, missing[0].record, missing[0].macroId), std::tuple(1, 31, 2u));
    EXPECT_EQ(std::tie(missing[1].profile, missing[1].record, missing[1].macroId), std::tuple(2, 260, 7u));
}
