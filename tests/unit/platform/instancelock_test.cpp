/*
 * Exercises InstanceLock, a lock file that every holder shares and that the last holder removes.
 * acquire reports whether this holder created the file or opened one that was already there, and
 * release or destruction drops the hold. Each case works in its own temporary folder, so a lock
 * from another case or from a running program never interferes. The cases cover creation with
 * owner-only mode bits, several holders across releases, a file left over with no flock on it, a
 * link or folder sitting under the lock's name, and an empty folder path.
 */
#include "platform/instancelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tesmarin::platform;

namespace {

// Each InstanceLock opens the file on its own, so two objects in one process
// meet each other's flocks as two processes would.
class InstanceLockTest : public ::testing::Test
{
protected:
    // InstanceLock is given the folder with a trailing slash, so lockPath is the folder and the
    // name joined directly, which is what location() must report.
    QString folder() const { return m_folder.path() + "/"; }
    QString lockPath() const { return folder() + kInstanceLockName; }
    bool lockExists() const { return QFileInfo::exists(lockPath()); }

    QTemporaryDir m_folder;
};

TEST_F(InstanceLockTest, FirstHolderCreatesAPrivateLockAndRemovesItWhenDone)
{
    InstanceLock lock(folder(), kInstanceLockName);
    EXPECT_EQ(lock.location(), lockPath());
    EXPECT_EQ(lock.acquire(), LockState::Created);
    EXPECT_EQ(lock.acquire(), LockState::Created) << "acquiring twice changes nothing";
    ASSERT_TRUE(lockExists());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(lockPath()).constData(), &info), 0);
    // Only the permission bits are compared: 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    lock.release();
    EXPECT_EQ(lock.state(), LockState::None);
    EXPECT_FALSE(lockExists());
}

TEST_F(InstanceLockTest, TheLockLastsWhileAnyHolderRemains)
{
    auto first = std::make_unique<InstanceLock>(folder(), kInstanceLockName);
    InstanceLock second(folder(), kInstanceLockName);
    EXPECT_EQ(first->acquire(), LockState::Created);
    EXPECT_EQ(second.acquire(), LockState::OpenedExisting);

    // Destroying the first holder through reset ends its hold as release would, yet the file stays
    // because the second holder still has it.
    first.reset();
    EXPECT_TRUE(lockExists());
    InstanceLock third(folder(), kInstanceLockName);
    EXPECT_EQ(third.acquire(), LockState::OpenedExisting);

    second.release();
    EXPECT_TRUE(lockExists());
    third.release();
    EXPECT_FALSE(lockExists());

    // Gone with its last holder: the next one creates it again.
    InstanceLock fourth(folder(), kInstanceLockName);
    EXPECT_EQ(fourth.acquire(), LockState::Created);
}

TEST_F(InstanceLockTest, ALeftOverLockIsOpenedWithoutOwningAndRemovedByItsLastHolder)
{
    // What a holder that crashed leaves behind: the file, and no flock on it.
    {
        QFile leftOver(lockPath());
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    }
    InstanceLock lock(folder(), kInstanceLockName);
    EXPECT_EQ(lock.acquire(), LockState::OpenedExisting);
    lock.release();
    EXPECT_FALSE(lockExists());
}

TEST_F(InstanceLockTest, SomethingElseUnderTheNameIsNeverFollowedOrRemoved)
{
    // A link to a file elsewhere, and a folder.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("target");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(target, lockPath()));
    InstanceLock linked(folder(), kInstanceLockName);
    // None means no hold was taken, so the link is neither followed nor replaced, and release then
    // has nothing to remove.
    EXPECT_EQ(linked.acquire(), LockState::None);
    linked.release();
    EXPECT_TRUE(QFileInfo(lockPath()).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));

    ASSERT_TRUE(QFile::remove(lockPath()));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(kInstanceLockName));
    InstanceLock folderLock(folder(), kInstanceLockName);
    EXPECT_EQ(folderLock.acquire(), LockState::None);
    EXPECT_TRUE(QFileInfo(lockPath()).isDir());
}

TEST_F(InstanceLockTest, WithoutAPrivateFolderThereIsNoLock)
{
    InstanceLock lock(QString(), kInstanceLockName);
    EXPECT_EQ(lock.acquire(), LockState::None);
}

} // namespace
