// The atomic writer's refusals and its clean-up of temporary files that a
// killed save left behind.

#include "model/atomicfile.h"
#include "scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tesmarin::model;
namespace fs = std::filesystem;
using tesmarin::test::namesIn;

namespace {

const std::string kText = "new contents";

std::span<const std::uint8_t> textBytes()
{
    return {reinterpret_cast<const std::uint8_t*>(kText.data()), kText.size()};
}

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A socket file at `path`; the descriptor stays open until the test ends.
int bindSocket(const fs::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The path must fit in sun_path with a byte to spare, because the zero-filled address gives
    // the name its terminating null only when the name is shorter than the field.
    if (fd < 0 || name.size() >= sizeof address.sun_path)
        return -1;
    name.copy(address.sun_path, name.size());
    // Binding creates the socket file at the path; on failure the descriptor is closed and -1
    // tells the case's make step that nothing was made.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void touch(const fs::path& path, const std::string& text, std::chrono::seconds age)
{
    // The unnamed stream is flushed and closed at the end of this statement, so the write time set
    // next is not changed by a later write.
    std::ofstream(path, std::ios::binary) << text;
    // Backdating by `age` tests the stale clean-up without waiting: 2min makes a file older than
    // the one-minute limit, 5s keeps it younger.
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// Runs `body` in a child process that is not root (root writes any file), as
// the user "nobody" when the test runs as root; its exit status is the result.
int asOrdinaryUser(const std::function<int()>& body)
{
    // Only the child's exit status comes back, so gtest assertions inside `body` would not reach
    // the parent; body reports through its return value instead.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user, because once the process is an ordinary user it
        // may no longer call setgid; 99 reports that the switch failed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was killed by a signal instead of exiting is reported as 98, apart from the
    // codes `body` and the switch use.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// Each test works in its own scratch folder; m_dir can use m_scratch in its initialiser because
// members are initialised in declaration order.
class AtomicFileTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }

    tesmarin::test::ScratchFolder m_scratch{"tesmarin-atomic"};
    const fs::path m_dir = m_scratch.path();
    // -1 means no socket is open; the socket case stores its descriptor here so the socket file
    // keeps existing during the check, and TearDown closes it.
    int m_socket = -1;
};

} // namespace

TEST_F(AtomicFileTest, TargetsThatAreNotRegularFilesAreRefusedAndLeftAlone)
{
    // Each case makes one kind of non-regular target, tries a write and checks the target
    // survived; the folder is the only case that expects is_a_directory instead of the default
    // NotRegularFile.
    struct Case
    {
        const char* name;
        std::function<bool(const fs::path&)> make;
        std::function<bool(const fs::path&)> unchanged;
        std::error_code reason = WriteError::NotRegularFile;
    };
    // symlink_status looks at the name itself and does not follow links, so the link case cannot
    // pass its own target off as the pipe.
    const auto isFifo = [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); };
    const std::vector<Case> cases = {
        {"pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, isFifo},
        {"folder", [](const fs::path& p) { return fs::create_directory(p) && fs::is_empty(p); },
         [](const fs::path& p) { return fs::is_directory(fs::symlink_status(p)) && fs::is_empty(p); },
         std::make_error_code(std::errc::is_a_directory)},
        {"socket", [this](const fs::path& p) { return (m_socket = bindSocket(p)) >= 0; },
         [](const fs::path& p) { return fs::is_socket(fs::symlink_status(p)); }},
        // A device node of its own (only root may make one), never a real
        // device: a faulty writer would replace it.
        {"device",
         [](const fs::path& p) {
             // Without root this step reports success without making a node, and the loop then
             // skips the case because nothing exists at the path.
             return ::geteuid() != 0 || ::mknod(p.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
         },
         [](const fs::path& p) { return ::geteuid() != 0 || fs::is_character_file(fs::symlink_status(p)); }},
        {"link-to-pipe",
         [this, isFifo](const fs::path& p) {
             // The link names the pipe the first case made, so this case depends on the cases
             // running in list order.
             fs::create_symlink(m_dir / "pipe", p);
             return isFifo(m_dir / "pipe");
         },
         [this, isFifo](const fs::path& p) { return fs::is_symlink(p) && isFifo(m_dir / "pipe"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = m_dir / c.name;
        ASSERT_TRUE(c.make(target));
        if (!fs::exists(fs::symlink_status(target)))
            continue; // no device node without root
        // A snapshot of the folder's names, compared after the write, shows that a refused write
        // leaves no temporary file behind.
        const std::vector<std::string> before = namesIn(m_dir);
        std::error_code error;
        EXPECT_FALSE(writeFileAtomically(target, textBytes(), error));
        EXPECT_EQ(error, c.reason);
        EXPECT_TRUE(c.unchanged(target));
        EXPECT_EQ(namesIn(m_dir), before) << "no temporary file is left";
    }
}

TEST_F(AtomicFileTest, LinksToFilesAreWrittenThroughAndNewFilesCreated)
{
    const fs::path real = m_dir / "real.tsm";
    std::ofstream(real) << "old";
    // A relative link target is resolved against the link's own folder, so this names real.tsm
    // beside it.
    fs::create_symlink("real.tsm", m_dir / "link.tsm");
    std::error_code error;
    ASSERT_TRUE(writeFileAtomically(m_dir / "link.tsm", textBytes(), error)) << error.message();
    // The name is still a link after the write, so the data went into real.tsm instead of a
    // regular file replacing the link.
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.tsm"));
    EXPECT_EQ(contents(real), kText);

    ASSERT_TRUE(writeFileAtomically(m_dir / "fresh.tsm", textBytes(), error)) << error.message();
    EXPECT_EQ(contents(m_dir / "fresh.tsm"), kText);
    EXPECT_EQ(namesIn(m_dir), (std::vector<std::string>{"fresh.tsm", "link.tsm", "real.tsm"}));
}

TEST_F(AtomicFileTest, DanglingLinksAreWrittenThroughToTheFileTheyName)
{
    fs::create_directory(m_dir / "sub");
    struct Case
    {
        const char* link;
        fs::path pointsTo; // as the link holds it
        fs::path created;  // the file the data must land in
    };
    // The chain case relies on the first case: once missing.tsm is removed again, relative.tsm
    // dangles, and the chain has to end at missing.tsm in m_dir.
    const std::vector<Case> cases = {
        {"relative.tsm", "missing.tsm", m_dir / "missing.tsm"},
        {"absolute.tsm", m_dir / "sub" / "absent.tsm", m_dir / "sub" / "absent.tsm"},
        {"chain.tsm", "relative.tsm", m_dir / "missing.tsm"}, // a link to a dangling link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.pointsTo, m_dir / c.link);
        std::error_code error;
        ASSERT_TRUE(writeFileAtomically(m_dir / c.link, textBytes(), error)) << error.message();
        EXPECT_TRUE(fs::is_symlink(m_dir / c.link));
        EXPECT_EQ(fs::read_symlink(m_dir / c.link), c.pointsTo);
        EXPECT_EQ(contents(c.created), kText);
        // Removing the created file leaves each link dangling again, which the chain case needs.
        fs::remove(c.created);
    }
    // Two links that name each other never reach a file; the write must fail with ELOOP and leave
    // the link itself in place.
    fs::create_symlink("loop-b", m_dir / "loop-a");
    fs::create_symlink("loop-a", m_dir / "loop-b");
    std::error_code error;
    EXPECT_FALSE(writeFileAtomically(m_dir / "loop-a", textBytes(), error));
    EXPECT_EQ(error, std::make_error_code(std::errc::too_many_symbolic_link_levels));
    EXPECT_TRUE(fs::is_symlink(m_dir / "loop-a"));
}

// As the shell's "> file": a file the user may not write is not replaced,
// although the folder would let the writer rename over it.
TEST_F(AtomicFileTest, AFileTheUserCannotWriteIsRefused)
{
    const fs::path target = m_dir / "readonly.tsm";
    std::ofstream(target) << "old";
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder is opened to everyone, so the ordinary user could create a temporary file there
    // and rename it over the target; any refusal has to come from the file's own read-only mode.
    fs::permissions(m_dir, fs::perms::all);
    const int result = asOrdinaryUser([&] {
        std::error_code error;
        if (writeFileAtomically(target, textBytes(), error))
            return 1;
        return error == std::make_error_code(std::errc::permission_denied) ? 0 : 2;
    });
    EXPECT_EQ(result, 0) << "1: replaced, 2: another reason";
    EXPECT_EQ(contents(target), "old");
    // Only the original name remains, so the refused write left no temporary file.
    EXPECT_EQ(namesIn(m_dir), std::vector<std::string>{"readonly.tsm"});
}

TEST_F(AtomicFileTest, AReplacedFileKeepsItsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const fs::path target = m_dir / "theirs.tsm";
    std::ofstream(target) << "old";
    // The file is given to a user and group other than the root process doing the write, so the
    // checks below show the replacement took over the old file's owner rather than the writer's.
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::error_code error;
    ASSERT_TRUE(writeFileAtomically(target, textBytes(), error)) << error.message();
    struct stat after
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    // 07777 keeps the permission bits together with setuid, setgid and sticky, and drops the
    // file-type bits of st_mode.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(contents(target), kText);
}

TEST_F(AtomicFileTest, TheLongestFileNameCanBeSaved)
{
    // 255 bytes is the usual longest name on Linux, so a temporary name that simply added to it
    // would be too long; the writer must shorten the part of the name it keeps.
    const fs::path target = m_dir / std::string(255, 'n');
    std::error_code error;
    ASSERT_TRUE(writeFileAtomically(target, textBytes(), error)) << error.message();
    EXPECT_EQ(contents(target), kText);
    // Cut at a character, not inside one.
    std::string name = "x";
    // The name becomes 'x' followed by two-byte characters: the loop stops at 1 + 127 × 2 = 255
    // bytes.
    while (name.size() + 2 <= 255)
        name += "\xC3\xA4";
    // Process 1 and serial 2 give a short suffix of the form shown by the ".p.tsm.tesmarin-4321-7"
    // example below.
    const fs::path temp = tempFileName(name, 1, 2);
    EXPECT_TRUE(isTempFileName(temp));
    const std::string text = temp.string();
    const std::size_t markAt = text.rfind(".tesmarin-");
    ASSERT_NE(markAt, std::string::npos);
    // The kept part starts after the leading dot, so its length is markAt - 1; 'x' plus whole
    // pairs makes that length odd, and a cut inside a character would make it even.
    EXPECT_EQ((markAt - 1) % 2, 1u) << "the kept part is 'x' and whole two-byte characters";
}

TEST_F(AtomicFileTest, TempNamesAreRecognisedByTheirPatternOnly)
{
    EXPECT_EQ(std::error_code(WriteError::NotRegularFile).message(), "not a regular file");
    EXPECT_TRUE(isTempFileName(tempFileName("p.tsm", 4321, 7)));
    // The pattern is a leading dot, the target name, ".tesmarin-", then the process and serial in
    // decimal, joined by a hyphen.
    EXPECT_EQ(tempFileName("p.tsm", 4321, 7), fs::path(".p.tsm.tesmarin-4321-7"));
    struct Case
    {
        const char* name;
        bool temp;
    };
    // The second case shows that a target name which itself contains the mark still counts, as
    // long as the whole name ends in the full pattern.
    const std::vector<Case> cases = {
        {".rozu.ini.tesmarin-1-0", true},
        {"..tesmarin-1-0.tesmarin-22-3", true},
        {".notes.tmp-1-1", false},     // another program's
        {".tesmarin-1-0", false},      // no target name
        {"p.tsm.tesmarin-1-0", false}, // not hidden
        {".p.tsm.tesmarin-1-", false}, // no serial
        {".p.tsm.tesmarin--0", false}, // no process
        {".p.tsm.tesmarin-1-0x", false},
        {".p.tsm.tesmarin-a-0", false},
        {".p.tsm.tesmarin-1-0.bak", false},
        {".p.tsm", false},
        {".", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTempFileName(c.name), c.temp) << c.name;
}

TEST_F(AtomicFileTest, ASaveRemovesOnlyStaleTempFilesOfItsFolder)
{
    using namespace std::chrono_literals;
    const fs::path other = m_dir / "other";
    fs::create_directory(other);
    touch(m_dir / ".p.tsm.tesmarin-99-0", "killed save", 2min);
    touch(m_dir / ".rozu.ini.tesmarin-12-3", "killed save of another file", 1h);
    // Five seconds is younger than the stale limit, so this file may belong to a save still
    // running and must survive.
    touch(m_dir / ".p.tsm.tesmarin-99-1", "a save still running", 5s);
    touch(m_dir / "notes.txt", "the user's", 1h);
    touch(m_dir / ".notes.tmp-1-1", "another program's temporary file", 1h);
    touch(m_dir / ".p.tsm.tesmarin-old", "not our name", 1h);
    // Right pattern and old enough, but in a subfolder: the clean-up looks only in the folder of
    // the file being saved.
    touch(other / ".p.tsm.tesmarin-99-0", "another folder", 1h);
    // A folder with a temporary-looking name, an hour old, must survive too.
    fs::create_directory(m_dir / ".dir.tesmarin-1-1");
    fs::last_write_time(m_dir / ".dir.tesmarin-1-1", fs::file_time_type::clock::now() - 1h);
    fs::create_symlink("notes.txt", m_dir / ".link.tesmarin-1-2");

    std::error_code error;
    ASSERT_TRUE(writeFileAtomically(m_dir / "p.tsm", textBytes(), error)) << error.message();
    EXPECT_EQ(contents(m_dir / "p.tsm"), kText);
    // Only the two stale temporary files of this folder are gone, including the one left by a save
    // of a different target name.
    EXPECT_EQ(namesIn(m_dir),
              (std::vector<std::string>{".dir.tesmarin-1-1", ".link.tesmarin-1-2", ".notes.tmp-1-1",
                                        ".p.tsm.tesmarin-99-1", ".p.tsm.tesmarin-old", "notes.txt", "other",
                                        "p.tsm"}));
    EXPECT_EQ(contents(m_dir / "notes.txt"), "the user's");
    EXPECT_EQ(namesIn(other), std::vector<std::string>{".p.tsm.tesmarin-99-0"});
}

TEST_F(AtomicFileTest, StaleMeansUntouchedForAMinute)
{
    const fs::path temp = m_dir / ".p.tsm.tesmarin-5-5";
    touch(temp, "x", std::chrono::seconds(0));
    const fs::file_time_type written = fs::last_write_time(temp);
    // At exactly kStaleTempAge the file is kept, so a file counts as stale only when it is
    // strictly older than that.
    removeStaleTempFiles(m_dir, written + kStaleTempAge);
    EXPECT_TRUE(fs::exists(temp)) << "exactly a minute old is kept";
    removeStaleTempFiles(m_dir, written + kStaleTempAge + std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(temp));
}
