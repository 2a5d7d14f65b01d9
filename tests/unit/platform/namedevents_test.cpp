#include "platform/namedevents.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tesmarin::platform;

namespace {

TEST(NamedEventName, PrefixMainAndAtLeastTwoDigits)
{
    EXPECT_EQ(namedEventName(1), "Tesmarin_Event_Main_01");
    EXPECT_EQ(namedEventName(7), "Tesmarin_Event_Main_07");
    EXPECT_EQ(namedEventName(10), "Tesmarin_Event_Main_10");
    EXPECT_EQ(namedEventName(99), "Tesmarin_Event_Main_99");
    EXPECT_EQ(namedEventName(100), "Tesmarin_Event_Main_100");
    EXPECT_EQ(namedEventName(208), "Tesmarin_Event_Main_208");
}

// Real semaphores, under a prefix of this test process so that a running
// program or another test never meets them.
class NamedEventsTest : public ::testing::Test
{
protected:
    std::string semaphore(int number) const { return namedEventSystemName(number, m_prefix); }

    // Whether the name is free: creating it exclusively works (and is undone).
    bool isFree(int number) const
    {
        sem_t* s = ::sem_open(semaphore(number).c_str(), O_CREAT | O_EXCL, 0600, 0);
        if (s == SEM_FAILED)
            return false;
        ::sem_close(s);
        ::sem_unlink(semaphore(number).c_str());
        return true;
    }

    const std::string m_prefix = "TesmarinTest" + std::to_string(QCoreApplication::applicationPid()) + "_";
};

TEST_F(NamedEventsTest, CreatedAtStartAndRemovedAtClose)
{
    NamedEvents events(m_prefix);
    events.create();
    EXPECT_EQ(events.openCount(), kNamedEventCount);
    for (int number = 1; number <= kNamedEventCount; ++number) {
        EXPECT_TRUE(events.isOpen(number)) << number;
        EXPECT_FALSE(isFree(number)) << number;
    }
    EXPECT_FALSE(events.isOpen(0));
    EXPECT_FALSE(events.isOpen(kNamedEventCount + 1));

    // Other processes open them by name: not signalled, and only for this user.
    sem_t* peer = ::sem_open(semaphore(7).c_str(), 0);
    ASSERT_NE(peer, SEM_FAILED);
    EXPECT_EQ(::sem_trywait(peer), -1);
    EXPECT_EQ(errno, EAGAIN);
    ::sem_close(peer);
#ifdef __linux__
    struct stat info
    {
    };
    ASSERT_EQ(::stat(("/dev/shm/sem." + semaphore(7).substr(1)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif

    events.close();
    EXPECT_EQ(events.openCount(), 0);
    for (int number = 1; number <= kNamedEventCount; ++number)
        EXPECT_TRUE(isFree(number)) << number;
}

TEST_F(NamedEventsTest, AnEventThatExistsAlreadyIsOpenedAndTheRestCreated)
{
    sem_t* earlier = ::sem_open(semaphore(100).c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(earlier, SEM_FAILED);
    ::sem_close(earlier);
    {
        NamedEvents events(m_prefix);
        events.create();
        EXPECT_EQ(events.openCount(), kNamedEventCount);
        EXPECT_FALSE(events.isOwnName(100));
        EXPECT_TRUE(events.isOwnName(1));
        EXPECT_TRUE(events.isOwnName(208));
    }
    // Destruction closes them too, and removes the names it made; the one
    // made elsewhere stays for its maker.
    EXPECT_FALSE(isFree(100));
    EXPECT_TRUE(isFree(1));
    EXPECT_TRUE(isFree(99));
    EXPECT_EQ(::sem_unlink(semaphore(100).c_str()), 0);
}

TEST_F(NamedEventsTest, NamesAreTheUsersOwn)
{
    EXPECT_EQ(semaphore(7), "/" + namedEventName(7, m_prefix) + "_" + std::to_string(::getuid()));
}

// An instance that crashed left its names, one of them signalled: the
// instance that made the lock makes each afresh and removes them at its end.
TEST_F(NamedEventsTest, TheLocksMakerReplacesNamesLeftBehind)
{
    sem_t* left = ::sem_open(semaphore(100).c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(left, SEM_FAILED);
    ::sem_post(left);
    ::sem_close(left);
    NamedEvents events(m_prefix, ExistingEvents::Replace);
    events.create();
    EXPECT_EQ(events.openCount(), kNamedEventCount);
    EXPECT_TRUE(events.isOwnName(100));
    sem_t* peer = ::sem_open(semaphore(100).c_str(), 0);
    ASSERT_NE(peer, SEM_FAILED);
    EXPECT_EQ(::sem_trywait(peer), -1); // fresh: not signalled
    ::sem_close(peer);
    events.close();
    EXPECT_TRUE(isFree(100));
}

TEST_F(NamedEventsTest, ASecondHolderLeavesTheNamesToTheirMaker)
{
    NamedEvents maker(m_prefix);
    maker.create();
    {
        NamedEvents second(m_prefix);
        second.create();
        EXPECT_EQ(second.openCount(), kNamedEventCount);
        for (int number : {1, 7, 208})
            EXPECT_FALSE(second.isOwnName(number)) << number;
    }
    for (int number = 1; number <= kNamedEventCount; ++number)
        EXPECT_FALSE(isFree(number)) << number;
    maker.close();
    for (int number = 1; number <= kNamedEventCount; ++number)
        EXPECT_TRUE(isFree(number)) << number;
}

#ifdef __linux__
TEST_F(NamedEventsTest, ANameThatCannotBeHadLeavesAnEmptyEntry)
{
    // Something that is no semaphore sits where event 7 would be.
    const std::string blocker = "/dev/shm/sem." + semaphore(7).substr(1);
    ASSERT_EQ(::mkdir(blocker.c_str(), 0700), 0);
    NamedEvents events(m_prefix);
    events.create();
    EXPECT_FALSE(events.isOpen(7));
    EXPECT_TRUE(events.isOpen(6));
    EXPECT_TRUE(events.isOpen(8));
    EXPECT_EQ(events.openCount(), kNamedEventCount - 1);
    events.close();
    ::rmdir(blocker.c_str());
}
#endif

} // namespace
