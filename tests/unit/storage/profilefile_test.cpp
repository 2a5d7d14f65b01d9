/*
 * Tests reading, writing, validating and placing profile files through the storage functions, both
 * on bytes in memory and on real files in a scratch folder. Images are built with the model API
 * (richImage, validFile) and then single header fields are bent with setLe16/setLe32 and re-summed
 * with fixSum, so each case trips exactly one check. Validation cases run the same bytes through
 * checkProfileBytes and validateProfileFile, whose FormatErrors view records what would be shown.
 * DamagedFile tests check that loading cuts, zeroes or empties whatever the header promises but
 * the bytes lack, and AtomicWrite tests check that a write either replaces the target whole or
 * leaves it as it was.
 */
#include "model/atomicfile.h"
#include "model/builders.h"
#include "model/profileimage.h"
#include "scratchfolder.h"
#include "storage/profilefile.h"
#include "storage/profilepaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tesmarin;
using model::AssignmentKind;
using model::ImageHeader;
using model::KeyDirection;
using model::MacroRecord;
using model::ProfileImage;
using storage::ProfileFileCheck;
using testsupport::makeMacro;
using testsupport::numberedEvents;

namespace fs = std::filesystem;

namespace {

// Size of the fixed part, header plus record table: records of 16 bytes start at byte 64, 4
// profiles of 512 each, so 64 + 4 × 512 × 16 = 32832.
constexpr std::size_t kMain = 32832;
// Bytes each macro adds; a written file is kMain + macros × kMacro + string bytes, as the
// round-trip test checks.
constexpr std::size_t kMacro = 16512;

using tesmarin::test::fileBytes;

// Truncates and writes raw bytes with no error check, so a test can plant any content, however
// broken, on disk.
void writeAll(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sets a header field and brings the header sum up to date, as a careful
// writer of a deliberately strange file would.
void setLe16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    model::storeLe16(&b[at], v);
}
void setLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    model::storeLe32(&b[at], v);
}
// Recomputes byte 31 from the 32-byte header after an edit, so the edited field is judged by its
// own check instead of being refused as BadHeaderSum first.
void fixSum(std::vector<std::uint8_t>& b)
{
    b[31] = ImageHeader::byteSum(std::span(b).first<32>());
}

// An image with assignments, macros and texts in several profiles.
ProfileImage richImage()
{
    ProfileImage image;
    // createDefaultImage returns 1 on success; records and texts are then set in profiles 0 to 3.
    EXPECT_EQ(image.createDefaultImage(), 1);
    *image.recordAt(0, 0x1E) = {AssignmentKind::Key, 0, 0x30, {}};
    *image.recordAt(0, 256) = {AssignmentKind::PlayMacro, 0x0301, 2, {}};
    *image.recordAt(0, 5) = {AssignmentKind::TextBlock, 0, 0, {}};
    // A text with characters beyond ASCII, to prove the UTF-16 string area keeps them.
    image.setSlotText(0, 5, u"Hello, \u4E16\u754C");
    *image.recordAt(1, 0x3B) = {AssignmentKind::LaunchProgram, 0, 0, {}};
    image.setSlotText(1, 0x3B, u"/usr/bin/calc");
    *image.recordAt(1, 0x3C) = {AssignmentKind::Media, 0, 7, {}};
    *image.recordAt(2, 0x10) = {AssignmentKind::TextBlock, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // An empty text on a record whose last field is filled; both must survive the round trip.
    image.setSlotText(2, 0x10, u"");
    *image.recordAt(2, 0x11) = {AssignmentKind::Function, 0, 10, {}};
    *image.recordAt(3, 0x01) = {AssignmentKind::StopMacro, 0, 0, {}};
    // Three macros: 3 events, 2000 events with a non-ASCII name, and one with an empty name and no
    // events.
    image.setMacros({makeMacro(1, u"first", numberedEvents(3), 2),
                     makeMacro(2, u"\u00C4rger", numberedEvents(2000), 3), makeMacro(9, u"", {}, 10)});
    return image;
}

class TempFolder : public ::testing::Test
{
protected:
    // Names of every entry in the scratch folder, used to prove no temporary or extra file is left
    // behind.
    std::vector<fs::path> entries() const
    {
        std::vector<fs::path> result;
        for (const auto& e : fs::directory_iterator(folder))
            result.push_back(e.path().filename());
        return result;
    }

    // A documents-folder provider that always yields the scratch folder, so every profile path
    // lands inside it.
    storage::DocumentsFolder documents() const
    {
        return [f = folder] { return f; };
    }

    // Declared before folder, which is initialised from it; members are built in declaration
    // order.
    tesmarin::test::ScratchFolder m_scratch{"tesmarin-storage"};
    const fs::path folder = m_scratch.path();
};

// Records every format error it is shown, so tests can count the calls and check their path and
// reason.
class FormatErrors : public storage::ProfileFileView
{
public:
    void showFormatError(const fs::path& path, ProfileFileCheck reason) override
    {
        paths.push_back(path);
        reasons.push_back(reason);
    }
    std::vector<fs::path> paths;
    std::vector<ProfileFileCheck> reasons;
};

} // namespace

using ProfileFile = TempFolder;

TEST_F(ProfileFile, WrittenAndReadBackByteForByte)
{
    ProfileImage image = richImage();
    const fs::path path = folder / "rich.tsm";
    ASSERT_EQ(storage::writeProfileFile(path, image), 1);
    const std::vector<std::uint8_t> first = fileBytes(path);

    const std::uint32_t strings = image.stringBytes();
    // Three macro blocks follow the fixed part, then the string area, and the header's counts and
    // total size agree with that.
    EXPECT_EQ(first.size(), kMain + 3 * kMacro + strings);
    const ImageHeader h = ImageHeader::read(std::span(first).first<32>());
    EXPECT_EQ(h.macroCount, 3);
    EXPECT_EQ(h.stringBytes, strings);
    EXPECT_EQ(h.totalSize, first.size());
    EXPECT_EQ(storage::checkProfileFile(path), ProfileFileCheck::Valid);

    ProfileImage loaded;
    ASSERT_EQ(storage::loadProfileFile(path, loaded), 1);
    // Records, macros and each of the 4 × 512 slots are compared one by one after loading.
    EXPECT_EQ(*loaded.mainBlock(), *image.mainBlock());
    ASSERT_EQ(loaded.macroCount(), 3);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.macros()[i], image.macros()[i]) << i;
    EXPECT_EQ(loaded.stringBytes(), strings);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(*loaded.slotAt(p, i), *image.slotAt(p, i)) << p << "/" << i;
    EXPECT_EQ(loaded.slotAt(1, 0x3B)->text(), u"/usr/bin/calc");

    const fs::path again = folder / "again.tsm";
    // Writing the loaded image must give the very same bytes, so load then write loses nothing for
    // this image.
    ASSERT_EQ(storage::writeProfileFile(again, loaded), 1);
    EXPECT_EQ(fileBytes(again), first);
}

TEST_F(ProfileFile, OneThreeCharacterTextBlockMakesAnEightByteStringArea)
{
    ProfileImage image;
    ASSERT_EQ(image.createDefaultImage(), 1);
    *image.recordAt(0, 5) = {AssignmentKind::TextBlock, 0, 0x12345678, {}};
    image.setSlotText(0, 5, u"abc");
    const fs::path path = folder / "text.tsm";
    ASSERT_EQ(storage::writeProfileFile(path, image), 1);

    const std::vector<std::uint8_t> bytes = fileBytes(path);
    // "abc" is 3 UTF-16 units, 6 bytes, plus a 2-byte terminator: 8 string bytes after the fixed
    // part.
    ASSERT_EQ(bytes.size(), kMain + 8);
    EXPECT_EQ(model::loadLe32(&bytes[16]), 8u) << "stringBytes";
    EXPECT_EQ(std::vector(bytes.begin() + kMain, bytes.end()),
              (std::vector<std::uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
    // Record 5 of profile 0 sits at 64 + 5 × 16; its value at +4 now holds 0, the text's place in
    // the string area.
    EXPECT_EQ(model::loadLe32(&bytes[64 + 5 * 16 + 4]), 0u) << "the record's offset";
}

TEST_F(ProfileFile, DefaultFileIsTheDefaultImage)
{
    const fs::path path = folder / "new.tsm";
    ASSERT_EQ(storage::createDefaultProfileFile(path), 1);
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    // The default file is exactly the fixed part: no macros and no texts.
    std::vector<std::uint8_t> expected(kMain);
    model::makeDefaultMainBlock()->write(std::span(expected).first<kMain>());
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(storage::checkProfileFile(path), ProfileFileCheck::Valid);
}

namespace {

// One validation case: a name for the trace, an edit applied to a valid file, and the result the
// edit must produce.
struct CheckCase
{
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> change;
    ProfileFileCheck expected;
};

// A valid file with one macro and an 8-byte string area.
std::vector<std::uint8_t> validFile()
{
    ProfileImage image;
    image.createDefaultImage();
    image.setMacros({makeMacro(1, u"m", numberedEvents(2), 2)});
    *image.recordAt(0, 5) = {AssignmentKind::TextBlock, 0, 0, {}};
    image.setSlotText(0, 5, u"abc");
    // Its size is kMain + kMacro + 8, the 8 being "abc" with its terminator; the 101-macro case
    // below relies on that 8.
    return storage::profileFileBytes(image);
}

} // namespace

TEST_F(ProfileFile, ValidationOutcomes)
{
    // By these edits the header holds the magic at byte 0, header size at 2, versions at 4 and 6,
    // total size at 8, record count at 12, macro count at 14, string bytes at 16, a flag at 30 and
    // the sum at 31. A file shorter than its total size still passes; one shorter than kMain does
    // not.
    const std::vector<CheckCase> cases = {
        {"valid", [](auto&) {}, ProfileFileCheck::Valid},
        {"exactly 32832 bytes without macros or strings",
         [](auto& b) {
             // Drops the macro and the texts and sets both counts to 0 and the total to kMain: the
             // smallest valid file.
             b.resize(kMain);
             setLe16(b, 14, 0);
             setLe32(b, 16, 0);
             setLe32(b, 8, kMain);
             fixSum(b);
         },
         ProfileFileCheck::Valid},
        {"shorter than totalSize says", [](auto& b) { b.resize(kMain + 100); }, ProfileFileCheck::Valid},
        {"header flag 1",
         [](auto& b) {
             // Flag 1 is accepted, while flag 2 below is refused.
             b[30] = 1;
             fixSum(b);
         },
         ProfileFileCheck::Valid},
        {"one byte short of a header and records", [](auto& b) { b.resize(kMain - 1); },
         ProfileFileCheck::BadFileSize},
        {"empty", [](auto& b) { b.clear(); }, ProfileFileCheck::BadFileSize},
        {"magic",
         [](auto& b) {
             setLe16(b, 0, 0x4447);
             fixSum(b);
         },
         ProfileFileCheck::BadMagic},
        {"header size",
         [](auto& b) {
             setLe16(b, 2, 33);
             fixSum(b);
         },
         ProfileFileCheck::BadHeaderSize},
        {"major version",
         [](auto& b) {
             setLe16(b, 4, 2);
             fixSum(b);
         },
         ProfileFileCheck::BadFormatVersion},
        {"minor version",
         [](auto& b) {
             setLe16(b, 6, 2);
             fixSum(b);
         },
         ProfileFileCheck::BadFormatVersion},
        {"total size below the fixed part",
         [](auto& b) {
             // One byte below the fixed part can never describe a whole file.
             setLe32(b, 8, kMain - 1);
             fixSum(b);
         },
         ProfileFileCheck::BadTotalSize},
        {"total size not the sum of the parts",
         [](auto& b) {
             // Still above kMain but no longer kMain + kMacro + 8.
             setLe32(b, 8, model::loadLe32(&b[8]) + 2);
             fixSum(b);
         },
         ProfileFileCheck::BadTotalSize},
        {"string bytes chosen so that a 32-bit sum would wrap onto totalSize",
         [](auto& b) {
             setLe32(b, 8, kMain);
             setLe16(b, 14, 1);
             // kMain + 1 × kMacro + (2^32 − kMacro) = kMain + 2^32, which a 32-bit sum would wrap
             // to exactly kMain; the check must still refuse it.
             setLe32(b, 16, std::uint32_t(0x100000000 - kMacro));
             fixSum(b);
         },
         ProfileFileCheck::BadTotalSize},
        {"record count",
         [](auto& b) {
             // A record count of 2047 is refused even with the sum fixed.
             setLe16(b, 12, 2047);
             fixSum(b);
         },
         ProfileFileCheck::BadRecordCount},
        {"101 macros",
         [](auto& b) {
             setLe16(b, 14, 101);
             // The total matches 101 macros plus validFile's 8 string bytes, so only the macro
             // limit can fail.
             setLe32(b, 8, std::uint32_t(kMain + 101 * kMacro + 8));
             fixSum(b);
         },
         ProfileFileCheck::TooManyMacros},
        {"header flag 2",
         [](auto& b) {
             // Only the flag differs from the accepted case above.
             b[30] = 2;
             fixSum(b);
         },
         ProfileFileCheck::BadHeaderFlag},
        {"a reserved byte changed without the sum", [](auto& b) { b[20] ^= 1; },
         ProfileFileCheck::BadHeaderSum},
        {"byte 30 changed without the sum", [](auto& b) { b[30] = 1; }, ProfileFileCheck::BadHeaderSum},
        {"the sum itself", [](auto& b) { b[31] ^= 0x80; }, ProfileFileCheck::BadHeaderSum},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh valid file for each case, so edits never pile up.
        std::vector<std::uint8_t> bytes = validFile();
        c.change(bytes);
        EXPECT_EQ(storage::checkProfileBytes(bytes), c.expected);

        const fs::path path = folder / "case.tsm";
        writeAll(path, bytes);
        FormatErrors view;
        // Starts zeroed; validateProfileFile must write the outcome for every case.
        ProfileFileCheck outcome{};
        const int result = storage::validateProfileFile(path, view, &outcome);
        EXPECT_EQ(outcome, c.expected);
        // validateProfileFile returns 1 only for Valid and 0 for every case in this list.
        EXPECT_EQ(result, c.expected == ProfileFileCheck::Valid ? 1 : 0);
        // Only format errors reach the view, each exactly once with the path and the reason.
        if (storage::isFormatError(c.expected)) {
            ASSERT_EQ(view.paths.size(), 1u);
            EXPECT_EQ(view.paths[0], path);
            EXPECT_EQ(view.reasons[0], c.expected);
        } else {
            EXPECT_TRUE(view.paths.empty());
        }
    }
}

TEST_F(ProfileFile, ValidationOfFilesThatCannotBeRead)
{
    FormatErrors view;
    // An absent file gives 0 and no format error; the view is still empty at the end.
    EXPECT_EQ(storage::validateProfileFile(folder / "absent.tsm", view), 0);
    EXPECT_EQ(storage::checkProfileFile(folder / "absent.tsm"), ProfileFileCheck::Absent);
    fs::create_directory(folder / "folder.tsm");
    // A directory in the file's place gives -2.
    EXPECT_EQ(storage::validateProfileFile(folder / "folder.tsm", view), -2);

    // 4 GiB is refused by its size alone; the sparse file is never read.
    const fs::path huge = folder / "huge.tsm";
    writeAll(huge, validFile());
    // A sparse file of 2^32 bytes costs no disk space but exceeds any size the format can state.
    fs::resize_file(huge, std::uintmax_t(1) << 32);
    EXPECT_EQ(storage::checkProfileFile(huge), ProfileFileCheck::BadFileSize);
    EXPECT_TRUE(view.paths.empty());
}

TEST_F(ProfileFile, ValidationAndLoadingOpenTheFileForReadingOnly)
{
    const fs::path path = folder / "backup.tsm";
    writeAll(path, validFile());
    // The kernel says whether a file was open for writing when it is closed;
    // this holds for root too, whom file modes do not stop.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watches only closes, which report whether the file had been open for writing.
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);

    // Counts the closes since the last call: {after reading only, after writing}.
    const auto closes = [watch] {
        std::pair<int, int> counts{0, 0};
        alignas(inotify_event) char buffer[4096];
        // The descriptor is non-blocking, so read returns -1 once the queue is empty and the loop
        // ends.
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                counts.first += (event->mask & IN_CLOSE_NOWRITE) != 0;
                counts.second += (event->mask & IN_CLOSE_WRITE) != 0;
                // Events vary in length: the fixed struct plus len bytes of name.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return counts;
    };

    FormatErrors view;
    EXPECT_EQ(storage::validateProfileFile(path, view), 1);
    // One read-only close: validation opened the file once and never for writing.
    EXPECT_EQ(closes(), std::pair(1, 0));
    ProfileImage image;
    EXPECT_EQ(storage::loadProfileFile(path, image), 1);
    // Loading likewise opens it once, for reading only.
    EXPECT_EQ(closes(), std::pair(1, 0));
    ::close(watch);

    // File modes do not stop root, so the read-only-mode check runs only for other users.
    if (::geteuid() != 0) {
        fs::permissions(path, fs::perms::owner_read);
        EXPECT_EQ(storage::validateProfileFile(path, view), 1);
        EXPECT_EQ(storage::loadProfileFile(path, image), 1);
    }
}

TEST_F(ProfileFile, LoadingAnAbsentFileLeavesTheImageAlone)
{
    ProfileImage image = richImage();
    // 0 for an absent file, and the image keeps richImage's macros and main block.
    EXPECT_EQ(storage::loadProfileFile(folder / "absent.tsm", image), 0);
    EXPECT_EQ(image.macroCount(), 3);
    EXPECT_TRUE(image.hasMainBlock());
}

// Loading files whose header promises what the file does not hold.
using DamagedFile = TempFolder;

TEST_F(DamagedFile, MoreThan100MacrosAreCutTo100)
{
    ProfileImage image;
    image.createDefaultImage();
    std::vector<MacroRecord> macros;
    for (std::uint16_t id = 1; id <= 100; ++id)
        macros.push_back(makeMacro(id, u"m", numberedEvents(1), std::uint8_t(id + 1)));
    image.setMacros(std::move(macros));
    std::vector<std::uint8_t> bytes = storage::profileFileBytes(image);
    // Announce 150 macros, with the 101st present and the rest missing.
    setLe16(bytes, 14, 150);
    // One macro-sized block of 0xEE as the 101st; macros 102 to 150 have no bytes at all.
    bytes.resize(bytes.size() + kMacro, 0xEE);

    ProfileImage loaded;
    EXPECT_EQ(storage::loadProfileBytes(bytes, loaded), 1);
    ASSERT_EQ(loaded.macroCount(), 100);
    // The 101st block is dropped: the last macro kept is id 100.
    EXPECT_EQ(loaded.macros()[99].macroId, 100);
}

TEST_F(DamagedFile, EventCountAbove2000IsCutAndANameWithoutEndIsCut)
{
    ProfileImage image;
    image.createDefaultImage();
    image.setMacros({makeMacro(1, u"m", numberedEvents(2000), 2)});
    std::vector<std::uint8_t> bytes = storage::profileFileBytes(image);
    // Writes 0xFFFF at byte 508 of the first macro; the loaded macro still has 2000 events.
    setLe16(bytes, kMain + 508, 0xFFFF);
    // Fills 250 units (500 bytes) with 'n' and no terminator; the loaded name keeps 249 of them.
    for (std::size_t i = 0; i < 250; ++i)
        setLe16(bytes, kMain + 2 * i, u'n');

    ProfileImage loaded;
    EXPECT_EQ(storage::loadProfileBytes(bytes, loaded), 1);
    EXPECT_EQ(loaded.macros()[0].eventCount, 2000);
    EXPECT_EQ(loaded.macros()[0].name(), std::u16string(249, u'n'));
}

TEST_F(DamagedFile, BadTextsBecomeEmptySlotsAndTheRestLoads)
{
    ProfileImage image;
    image.createDefaultImage();
    for (int i = 1; i <= 5; ++i)
        *image.recordAt(0, i) = {AssignmentKind::TextBlock, 0, 0, {}};
    image.setSlotText(0, 1, u"ab"); // offset 0, 6 bytes
    image.setSlotText(0, 2, u"cd"); // offset 6
    image.setSlotText(0, 3, u"ef"); // offset 12
    image.setSlotText(0, 5, u"gh"); // offset 18
    std::vector<std::uint8_t> bytes = storage::profileFileBytes(image);
    // Four two-character texts of 6 bytes each: 24 string bytes.
    ASSERT_EQ(bytes.size(), kMain + 24);
    // Byte offset of the value field of record index in profile 0.
    const auto valueAt = [](int index) { return 64 + std::size_t(index) * 16 + 4; };
    setLe32(bytes, valueAt(2), 24);         // just past the string area
    setLe32(bytes, valueAt(3), 0xFFFFFFFF); // far outside it
    setLe32(bytes, valueAt(4), 7);          // odd: rounded down to 6, the text "cd"
    // The last text loses its terminator: it runs to the end of the area.
    setLe16(bytes, kMain + 22, u'!');

    ProfileImage loaded;
    EXPECT_EQ(storage::loadProfileBytes(bytes, loaded), 1);
    EXPECT_EQ(loaded.slotAt(0, 1)->text(), u"ab");
    EXPECT_TRUE(loaded.slotAt(0, 2)->isEmpty());
    EXPECT_TRUE(loaded.slotAt(0, 3)->isEmpty());
    EXPECT_EQ(loaded.slotAt(0, 4)->text(), u"cd");
    EXPECT_TRUE(loaded.slotAt(0, 5)->isEmpty());
    EXPECT_EQ(loaded.recordAt(0, 3)->value, 0xFFFFFFFFu) << "the record itself is kept";
    // 12 is "ab" in slot 1 plus "cd" in slot 4, 6 bytes each; the refused texts add nothing.
    EXPECT_EQ(loaded.stringBytes(), 12u);
}

TEST_F(DamagedFile, MissingBytesReadAsZero)
{
    ProfileImage image = richImage();
    const std::vector<std::uint8_t> full = storage::profileFileBytes(image);
    // Cut inside the second macro's events: its rest and all texts are missing.
    std::vector<std::uint8_t> bytes(full.begin(), full.begin() + kMain + kMacro + 600);

    ProfileImage loaded;
    EXPECT_EQ(storage::loadProfileBytes(bytes, loaded), 1);
    ASSERT_EQ(loaded.macroCount(), 3);
    EXPECT_EQ(loaded.macros()[0], image.macros()[0]);
    EXPECT_EQ(loaded.macros()[1].events[10], image.macros()[1].events[10]);
    // Events past the cut read as default events.
    EXPECT_EQ(loaded.macros()[1].events[100], model::MacroEvent{});
    // The third macro has no bytes at all, so its id reads as 0.
    EXPECT_EQ(loaded.macros()[2].macroId, 0);
    // Texts inside the announced area but past the end of the file read as empty.
    EXPECT_EQ(loaded.slotAt(0, 5)->text(), u"");
    // The slot keeps a size of 2 though its text reads empty.
    EXPECT_EQ(loaded.slotAt(0, 5)->size(), 2u);

    // Even a file shorter than its records loads, as zeros.
    const std::vector<std::uint8_t> stub(full.begin(), full.begin() + 10);
    EXPECT_EQ(storage::loadProfileBytes(stub, loaded), 1);
    EXPECT_EQ(loaded.macroCount(), 0);
    // Records past the end read as default assignments.
    EXPECT_EQ(*loaded.recordAt(0, 5), model::KeyAssignment{});
}

// Loading reuses the image's storage; nothing of the file it held before may
// stay: the result is what loading into a fresh image gives.
TEST_F(DamagedFile, LoadingOverAnotherImageKeepsNothingOfIt)
{
    ProfileImage rich = richImage();
    const std::vector<std::uint8_t> full = storage::profileFileBytes(rich);
    // The header announces 1 macro while the bytes of all 3 macros and the texts remain after it.
    std::vector<std::uint8_t> oneMacro = full;
    setLe16(oneMacro, 14, 1);
    ProfileImage defaults;
    defaults.createDefaultImage();
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"the same file", full},
        {"cut inside the second macro", {full.begin(), full.begin() + kMain + kMacro + 600}},
        {"cut inside the record table", {full.begin(), full.begin() + 100}},
        {"one macro announced", oneMacro},
        {"the default image", storage::profileFileBytes(defaults)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads over a fresh richImage, full of data the file may not overwrite.
        ProfileImage reused = richImage();
        ProfileImage fresh;
        // The same bytes loaded into a reused and a fresh image must agree in every part.
        ASSERT_EQ(storage::loadProfileBytes(c.bytes, reused), 1);
        ASSERT_EQ(storage::loadProfileBytes(c.bytes, fresh), 1);
        EXPECT_EQ(*reused.mainBlock(), *fresh.mainBlock());
        ASSERT_EQ(reused.macroCount(), fresh.macroCount());
        for (std::size_t i = 0; i < fresh.macroCount(); ++i)
            EXPECT_EQ(reused.macros()[i], fresh.macros()[i]) << "macro " << i;
        EXPECT_EQ(reused.stringBytes(), fresh.stringBytes());
        for (int p = 0; p < model::kProfileAreaCount; ++p)
            for (int i = 0; i < model::kRecordsPerArea; ++i)
                EXPECT_EQ(*reused.slotAt(p, i), *fresh.slotAt(p, i)) << p << "/" << i;
    }
}

using AtomicWrite = TempFolder;

TEST_F(AtomicWrite, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    const fs::path path = folder / "p.tsm";
    writeAll(path, {1, 2, 3});
    ::chmod(path.c_str(), 0640);
    ProfileImage image = richImage();
    ASSERT_EQ(storage::writeProfileFile(path, image), 1);
    EXPECT_EQ(fileBytes(path), storage::profileFileBytes(image));
    // Only the target remains: no temporary file is left beside it.
    EXPECT_EQ(entries(), std::vector<fs::path>{"p.tsm"});
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";
}

TEST_F(AtomicWrite, WritesThroughASymbolicLink)
{
    const fs::path real = folder / "real.tsm";
    writeAll(real, {1});
    // The target is reached through a symbolic link.
    fs::create_symlink(real, folder / "link.tsm");
    ASSERT_EQ(storage::createDefaultProfileFile(folder / "link.tsm"), 1);
    // The link stays a link, and the file it points to gets the kMain bytes.
    EXPECT_TRUE(fs::is_symlink(folder / "link.tsm"));
    EXPECT_EQ(fs::file_size(real), kMain);
}

TEST_F(AtomicWrite, AFailedWriteKeepsTheOldFileWhole)
{
    const fs::path path = folder / "p.tsm";
    ASSERT_EQ(storage::createDefaultProfileFile(path), 1);
    const std::vector<std::uint8_t> before = fileBytes(path);

    // The process may write no file larger than 40000 bytes: the write of a
    // file with macros fails part way, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // 40000 is above kMain but below the size of richImage with its three macros.
    small.rlim_cur = 40000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ProfileImage image = richImage();
    const int result = storage::writeProfileFile(path, image);
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(result, 0);
    // The old default file is unchanged and no temporary file remains.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(entries(), std::vector<fs::path>{"p.tsm"});
}

TEST_F(AtomicWrite, FailuresBeforeWritingLeaveTheTargetAlone)
{
    const fs::path path = folder / "p.tsm";
    writeAll(path, {1, 2, 3});
    // With no main block there is nothing to write, and the target keeps its 3 bytes.
    ProfileImage empty; // no block 1: nothing to write
    EXPECT_EQ(storage::writeProfileFile(path, empty), 0);
    EXPECT_EQ(fileBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));

    ProfileImage image = richImage();
    // A missing parent folder is not created.
    EXPECT_EQ(storage::writeProfileFile(folder / "missing" / "p.tsm", image), 0);
    EXPECT_FALSE(fs::exists(folder / "missing"));

    fs::create_directory(folder / "taken.tsm");
    // A directory in the target's place is refused and left as a directory.
    EXPECT_EQ(storage::writeProfileFile(folder / "taken.tsm", image), 0);
    EXPECT_TRUE(fs::is_directory(folder / "taken.tsm"));
    // Only p.tsm and taken.tsm: none of the failures left a file behind.
    EXPECT_EQ(entries().size(), 2u);
}

using ProfilePlaces = TempFolder;

TEST_F(ProfilePlaces, ProfileFolderAndWorkingCopy)
{
    // profileFolder makes the folder under the documents folder.
    const fs::path profiles = storage::profileFolder(documents());
    EXPECT_EQ(profiles, folder / "56545");
    EXPECT_TRUE(fs::is_directory(profiles));
    EXPECT_EQ(storage::workingCopyPath(0, documents()), profiles / "$Profile0");
    // Index 2 gives the same path as index 0.
    EXPECT_EQ(storage::workingCopyPath(2, documents()), profiles / "$Profile0");
    // An empty documents folder gives an empty profile folder.
    EXPECT_TRUE(storage::profileFolder([] { return fs::path(); }).empty());
}

TEST_F(ProfilePlaces, SaveWorkingCopyOnlyReplacesAnExistingOne)
{
    ProfileImage image = richImage();
    // Without an existing working copy it returns 0 and creates nothing.
    EXPECT_EQ(storage::saveWorkingCopy(image, documents()), 0);
    EXPECT_TRUE(fs::is_empty(folder / "56545")) << "nothing is created";

    const fs::path working = storage::workingCopyPath(0, documents());
    // Once a working copy exists, saving replaces it with the image's bytes.
    ASSERT_EQ(storage::createDefaultProfileFile(working), 1);
    EXPECT_EQ(storage::saveWorkingCopy(image, documents()), 1);
    EXPECT_EQ(fileBytes(working), storage::profileFileBytes(image));
}

TEST(DocumentsFolder, FromTheEnvironment)
{
    // Sets a variable back, or removes it if it was unset.
    const auto restore = [](const char* name, const char* value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    const char* xdg = std::getenv("XDG_DOCUMENTS_DIR");
    const char* home = std::getenv("HOME");
    // Copies are kept because setenv may overwrite the strings getenv returned.
    const std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";

    ::setenv("XDG_DOCUMENTS_DIR", "/x/docs", 1);
    ::setenv("HOME", "/x/home", 1);
    // XDG_DOCUMENTS_DIR wins over HOME when set.
    EXPECT_EQ(storage::documentsFolderFromEnvironment(), fs::path("/x/docs"));
    ::setenv("XDG_DOCUMENTS_DIR", "", 1);
    // An empty XDG_DOCUMENTS_DIR counts as unset: HOME/Documents is used.
    EXPECT_EQ(storage::documentsFolderFromEnvironment(), fs::path("/x/home/Documents"));
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("HOME");
    // With neither set the result is empty.
    EXPECT_TRUE(storage::documentsFolderFromEnvironment().empty());

    restore("XDG_DOCUMENTS_DIR", xdg ? savedXdg.c_str() : nullptr);
    restore("HOME", home ? savedHome.c_str() : nullptr);
}
