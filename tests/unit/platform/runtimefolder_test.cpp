/*
 * Checks userRuntimeFolder and handshakeEndpointName under environment variables set by each case.
 * XDG_RUNTIME_DIR is used when it names an absolute folder with mode 0700. Otherwise the answer is
 * a tesmarin-<euid> folder in TMPDIR, created with mode 0700, and an existing fallback that is
 * open to others or is a link gives an empty string. The endpoint name is the runtime folder
 * joined with tesmarin-<pid>, and it is empty whenever the folder is.
 */
#include "platform/runtimefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace tesmarin::platform;

namespace {

// Points XDG_RUNTIME_DIR and TMPDIR at folders of the case's own and puts
// them back afterwards.
class RuntimeFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both variables are saved before TMPDIR is replaced; a null saved TMPDIR means it was
        // unset, and TearDown unsets it again.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        if (m_savedTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTemp);
    }

    static void setMode(const QString& path, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(path), mode), 0);
    }
    // The expected fallback, for example <temp>/tesmarin-1000 for effective uid 1000.
    QString fallback() const { return m_temp.path() + "/tesmarin-" + QString::number(::geteuid()); }

    QTemporaryDir m_session;
    QTemporaryDir m_temp;
    QByteArray m_savedRuntime;
    QByteArray m_savedTemp;
};

TEST_F(RuntimeFolderTest, ThePrivateSessionFolderIsUsed)
{
    setMode(m_session.path(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_session.path()));
    EXPECT_EQ(userRuntimeFolder(), m_session.path() + "/");
    EXPECT_EQ(handshakeEndpointName(4321), m_session.path() + "/tesmarin-4321");
}

TEST_F(RuntimeFolderTest, AnOpenOrMissingSessionFolderGivesWayToAPrivateOneInTemp)
{
    setMode(m_session.path(), 0755);
    // Three refused values: a folder with mode 0755, an empty value and a relative path; each must
    // lead to the same private fallback.
    for (const QByteArray& session :
         {QFile::encodeName(m_session.path()), QByteArray(), QByteArray("relative")}) {
        qputenv("XDG_RUNTIME_DIR", session);
        EXPECT_EQ(userRuntimeFolder(), fallback() + "/") << session.constData();
        struct stat info
        {
        };
        // lstat reports a link's own mode and not its target's, so the mode checked belongs to the
        // fallback entry itself.
        ASSERT_EQ(::lstat(QFile::encodeName(fallback()), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST_F(RuntimeFolderTest, AFallbackThatIsOpenOrALinkIsRefused)
{
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(QDir().mkdir(fallback()));
    setMode(fallback(), 0777);
    EXPECT_EQ(userRuntimeFolder(), QString());
    EXPECT_EQ(handshakeEndpointName(4321), QString());

    ASSERT_TRUE(QDir().rmdir(fallback()));
    setMode(m_session.path(), 0700);
    ASSERT_TRUE(QFile::link(m_session.path(), fallback()));
    EXPECT_EQ(userRuntimeFolder(), QString());
}

} // namespace
