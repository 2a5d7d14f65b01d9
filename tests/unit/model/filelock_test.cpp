// The lock of a file in use and the atomic writer, across processes.

#include "model/atomicfile.h"
#include "model/filelock.h"
#include "scratchfolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tesmarin::model;
namespace fs = std::filesystem;

namespace {

// TearDown stops any holder process, so no child that holds a lock outlives its test.
class FileLockTest : public ::testing::Test
{
protected:
    void TearDown() override { stopHolder(); }

    // A child process that holds the lock of `file` until it is stopped.
    void startHolder(const fs::path& file)
    {
        int ready[2];
        // The pipe makes the parent wait until the child has tried the lock, so the test's own
        // acquire never races the child's.
        ASSERT_EQ(::pipe(ready), 0);
        m_holder = ::fork();
        ASSERT_GE(m_holder, 0);
        if (m_holder == 0) {
            ::close(ready[0]);
            FileLock lock;
            std::string error;
            // The child sends 'y' or 'n' and then holds the lock until it receives a signal; if it
            // cannot send, it exits with 1.
            const char held = lock.acquire(file, error) ? 'y' : 'n';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        // This read blocks until the child has answered; ASSERT failures here return only from
        // this helper, not from the test.
        ASSERT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(held, 'y');
    }
    void stopHolder()
    {
        // m_holder is positive only in the parent after a fork, and resetting it makes the
        // TearDown call do nothing once a test has stopped the holder itself.
        if (m_holder > 0) {
            ::kill(m_holder, SIGTERM);
            ::waitpid(m_holder, nullptr, 0);
            m_holder = -1;
        }
    }

    tesmarin::test::ScratchFolder m_scratch{"tesmarin-lock"};
    const fs::path m_dir = m_scratch.path();
    pid_t m_holder = -1;
};

} // namespace

TEST_F(FileLockTest, AnotherProcessIsRefusedAndNamed)
{
    const fs::path file = m_dir / "kb.json";
    startHolder(file);
    // The lock is a separate file named after the target with ".lock" added, and it is made even
    // though kb.json does not exist.
    EXPECT_TRUE(fs::exists(m_dir / "kb.json.lock"));

    FileLock lock;
    std::string error;
    EXPECT_FALSE(lock.acquire(file, error));
    EXPECT_FALSE(lock.isHeld());
    EXPECT_NE(error.find("kb.json is in use by process " + std::to_string(m_holder)), std::string::npos)
        << error;

    // Another name of the same file is the same file.
    fs::create_symlink(file, m_dir / "link.json");
    // The file is created first, so the link resolves to the same existing file the holder locked.
    std::ofstream(file) << "{}";
    EXPECT_FALSE(lock.acquire(m_dir / "link.json", error));

    // Another file is free; and once the holder ends, so is this one.
    EXPECT_TRUE(lock.acquire(m_dir / "other.json", error)) << error;
    stopHolder();
    // Once the holder is killed, the same object that was refused earlier can take the lock.
    EXPECT_TRUE(lock.acquire(file, error)) << error;
    EXPECT_TRUE(lock.isHeld());
}

TEST_F(FileLockTest, SharedWithinAProcessAndRemovedByTheLastUser)
{
    const fs::path file = m_dir / "kb.json";
    std::string error;
    // Two FileLock objects in one process both get the same file's lock, and the lock file stays
    // until the last of them lets go.
    auto first = std::make_unique<FileLock>();
    FileLock second;
    ASSERT_TRUE(first->acquire(file, error)) << error;
    ASSERT_TRUE(second.acquire(file, error)) << error;
    first.reset();
    EXPECT_TRUE(fs::exists(m_dir / "kb.json.lock")) << "the second user still holds it";
    second.release();
    EXPECT_FALSE(fs::exists(m_dir / "kb.json.lock"));
    EXPECT_FALSE(fs::exists(file)) << "the lock never creates the file itself";
}

TEST_F(FileLockTest, ALockFileLeftBehindIsTakenOver)
{
    const fs::path file = m_dir / "kb.json";
    // An empty lock file that no process holds is taken over and not reported as in use.
    std::ofstream(m_dir / "kb.json.lock") << "";
    FileLock lock;
    std::string error;
    EXPECT_TRUE(lock.acquire(file, error)) << error;
    lock.release();
    EXPECT_FALSE(fs::exists(m_dir / "kb.json.lock"));
}

TEST_F(FileLockTest, AFileNobodyCanWriteNeedsNoLock)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    fs::create_directory(m_dir / "ro");
    ::chmod((m_dir / "ro").c_str(), 0555);
    FileLock lock;
    std::string error;
    EXPECT_TRUE(lock.acquire(m_dir / "ro" / "kb.json", error)) << error;
    // The acquire succeeds but holds nothing, because the folder is not writable and the file
    // there could not be saved anyway.
    EXPECT_FALSE(lock.isHeld());
    ::chmod((m_dir / "ro").c_str(), 0755);
}

TEST_F(FileLockTest, AtomicWriteSaysWhyItFailed)
{
    const std::string text = "state";
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::error_code error;
    EXPECT_FALSE(writeFileAtomically(m_dir / "missing" / "kb.json", bytes, error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);

    fs::create_directory(m_dir / "taken");
    EXPECT_FALSE(writeFileAtomically(m_dir / "taken", bytes, error));
    // Only the presence of an error is checked here, not which error it is.
    EXPECT_TRUE(error) << "renaming over a folder fails";

    // A link is written through, and the file keeps its mode.
    const fs::path real = m_dir / "real.json";
    std::ofstream(real) << "old";
    ::chmod(real.c_str(), 0600);
    fs::create_symlink(real, m_dir / "link.json");
    ASSERT_TRUE(writeFileAtomically(m_dir / "link.json", bytes, error)) << error.message();
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.json"));
    std::ifstream in(real);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "state");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A hard link is another name of the same file: the lock follows the file,
// also to the new file a save renames over it.
TEST_F(FileLockTest, AHardLinkToAFileInUseIsRefused)
{
    const fs::path file = m_dir / "kb.json";
    std::ofstream(file) << "{}";
    startHolder(file);
    // The hard link names the same file, so it is covered by the holder's lock.
    fs::create_hard_link(file, m_dir / "hard.json");
    FileLock lock;
    std::string error;
    EXPECT_FALSE(lock.acquire(m_dir / "hard.json", error));
    // The message uses the name that was asked for, not the holder's name.
    EXPECT_NE(error.find("hard.json is in use by"), std::string::npos) << error;
    stopHolder();
    EXPECT_TRUE(lock.acquire(m_dir / "hard.json", error)) << error;
}

TEST_F(FileLockTest, TheLockFollowsAFileItsHolderReplaced)
{
    const fs::path file = m_dir / "kb.json";
    std::ofstream(file) << "{}";
    FileLock holder;
    std::string error;
    ASSERT_TRUE(holder.acquire(file, error)) << error;
    const std::string text = "saved";
    // The save renames a new file over kb.json, so that name now refers to a different file than
    // the one that was locked.
    ASSERT_TRUE(writeFileAtomically(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    // followReplacement moves the lock onto the new file, so the hard link made next, which names
    // that new file, is still covered.
    ASSERT_TRUE(holder.followReplacement(error)) << error;
    fs::create_hard_link(file, m_dir / "hard.json");
    // Another holder in this process has a lock file of its own, so only the
    // lock on the file itself can refuse it.
    FileLock other;
    EXPECT_FALSE(other.acquire(m_dir / "hard.json", error));
    holder.release();
    EXPECT_TRUE(other.acquire(m_dir / "hard.json", error)) << error;
}
