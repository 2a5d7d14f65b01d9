// Instances of the program as real processes: each probe runs the instance
// control of the program's start-up and says what it decided and received.

#include "buildpaths.h"
#include "platform/instancelock.h"
#include "platform/namedevents.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <semaphore.h>

#include <gtest/gtest.h>

using namespace tesmarin::platform;

namespace {

// Bound in milliseconds on each wait for a probe: its start, a line of its output or its end. A
// probe that hangs fails the test after 15 s instead of blocking the run.
constexpr int kWaitMs = 15000;

// One probe process and all it has printed so far; output only grows, so said() checks every line
// seen since the start, but only after collect() has read it.
struct Probe
{
    QProcess process;
    QString output;

    qint64 pid() const { return process.processId(); }

    void collect() { output += QString::fromLocal8Bit(process.readAllStandardOutput()); }

    // Whole-line match: splitting on newlines finds "reply 0" only as a line of its own, not
    // inside a longer line.
    bool said(const QString& line) const { return output.split(QLatin1Char('\n')).contains(line); }

    // Waits until the probe says line; false when it ends or takes too long first.
    bool waitFor(const QString& line)
    {
        // One deadline for the whole wait, so repeated reads cannot stretch it beyond kWaitMs.
        const QDeadlineTimer deadline(kWaitMs);
        // The line may already be buffered from an earlier read, so it is checked before blocking.
        collect();
        while (!said(line)) {
            // A probe that has ended prints nothing more, so the loop gives up at once instead of
            // spinning until the deadline.
            if (process.state() != QProcess::Running || deadline.hasExpired())
                return false;
            // Its result is ignored: the loop re-checks both the output and the deadline after
            // each read.
            process.waitForReadyRead(int(deadline.remainingTime()));
            collect();
        }
        return true;
    }

    // Waits for the end; the exit code, or -1 when it did not end normally.
    int finish()
    {
        const bool ended = process.waitForFinished(kWaitMs);
        collect();
        // A timeout, crash or kill gives -1, so EXPECT_EQ(..., 0) fails. collect() runs either
        // way, so the lines printed before the end can still be checked.
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

// Each test gets its own temporary root whose runtime folder becomes the probes' XDG_RUNTIME_DIR,
// plus a private copy of the probe binary, so the lock of one test is never seen by another.
class InstanceProbes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkdir("runtime"));
        // Owner-only access, as the XDG base directory rules ask of a runtime folder.
        ASSERT_TRUE(
            QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Probes of tests running at the same time must not find each other:
        // each test has a program name of its own (short, as /proc keeps
        // names of at most 15 characters in places).
        m_program = copyOfProbe(QStringLiteral("ip%1").arg(QCoreApplication::applicationPid()));
    }

    // A primary otherwise runs for two minutes, so probes still running are killed here and none
    // outlive the test.
    void TearDown() override
    {
        for (const auto& probe : m_probes) {
            if (probe->process.state() != QProcess::NotRunning) {
                probe->process.kill();
                probe->process.waitForFinished(kWaitMs);
            }
        }
    }

    QString runtimeFolder() const { return m_root.filePath("runtime"); }
    QString lockPath() const { return runtimeFolder() + "/" + kInstanceLockName; }

    // Copies the built probe into the root under name. The tests with copies show that a file
    // under another name is not taken for the same program.
    QString copyOfProbe(const QString& name) const
    {
        const QString path = m_root.filePath(name);
        EXPECT_TRUE(QFile::copy(QString::fromUtf8(::tesmarin::test::build::instanceProbe()), path));
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return path;
    }

    // Probes live in m_probes behind unique_ptr, so the returned reference stays valid when the
    // vector grows, and TearDown reaches every probe. An empty program means the fixture's own
    // copy.
    Probe& start(const QStringList& arguments, const QString& program = {})
    {
        auto probe = std::make_unique<Probe>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtimeFolder());
        probe->process.setProcessEnvironment(environment);
        // The probes' stderr goes straight to the test's stderr; only stdout is read as event
        // lines.
        probe->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe->process.start(program.isEmpty() ? m_program : program, arguments);
        EXPECT_TRUE(probe->process.waitForStarted(kWaitMs));
        m_probes.push_back(std::move(probe));
        return *m_probes.back();
    }

    // A primary instance that answers handshakes.
    Probe& startReady()
    {
        Probe& probe = start({});
        EXPECT_TRUE(probe.waitFor("ready")) << qPrintable(probe.output);
        return probe;
    }

    static QString sent(const char* message, const Probe& to)
    {
        // The exact line a sending probe prints, with the receiver's pid. The check therefore
        // proves the handshake reached that process and not another.
        return QStringLiteral("sent %1 to %2").arg(QLatin1String(message)).arg(to.pid());
    }

    QTemporaryDir m_root;
    QString m_program;
    std::vector<std::unique_ptr<Probe>> m_probes;
};

TEST_F(InstanceProbes, ASecondStartOpensTheFirstAndEnds)
{
    Probe& first = startReady();
    EXPECT_TRUE(first.said("lock created"));

    Probe& second = start({});
    // The second start hands OPEN to the running primary, whose handler answers 0, and then ends
    // by itself.
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(second.said(sent("OPEN", first))) << qPrintable(second.output);
    EXPECT_TRUE(second.said("reply 0"));
    EXPECT_TRUE(second.said("decision end"));

    EXPECT_TRUE(first.waitFor("received OPEN")) << qPrintable(first.output);
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST_F(InstanceProbes, KillEndsTheRunningInstance)
{
    Probe& first = startReady();

    Probe& killer = start({"/kill"});
    EXPECT_EQ(killer.finish(), 0);
    EXPECT_TRUE(killer.said(sent("KILL", first))) << qPrintable(killer.output);
    EXPECT_TRUE(killer.said("reply 0"));

    // KILL makes the first quit its event loop, so it ends normally with code 0.
    EXPECT_EQ(first.finish(), 0);
    EXPECT_TRUE(first.said("received KILL")) << qPrintable(first.output);
    EXPECT_TRUE(first.said("exit"));
    // The lock went with its last holder.
    EXPECT_FALSE(QFile::exists(lockPath()));
}

TEST_F(InstanceProbes, KillAndStartTogetherEndTheRunningInstanceAndTheNewProcess)
{
    Probe& first = startReady();

    // The switches are spelled in different cases across these tests, and each spelling is
    // expected to act alike. Even with /Start, the new process ends after sending KILL.
    Probe& second = start({"/Kill", "/Start"});
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(second.said(sent("KILL", first))) << qPrintable(second.output);
    EXPECT_TRUE(second.said("decision end"));

    EXPECT_EQ(first.finish(), 0);
    EXPECT_TRUE(first.said("received KILL"));
}

TEST_F(InstanceProbes, KillWithNothingRunningStartsWithAutoOpenSuppressed)
{
    // With nothing running there is no one to kill: nothing is sent, and the process goes on as
    // primary with auto-open suppressed.
    Probe& probe = start({"/Kill", "/START"});
    ASSERT_TRUE(probe.waitFor("ready")) << qPrintable(probe.output);
    EXPECT_TRUE(probe.said("suppressed 1"));
    EXPECT_TRUE(probe.said("decision primary"));
    EXPECT_TRUE(probe.said("lock created"));
    EXPECT_FALSE(probe.output.contains("sent"));
}

TEST_F(InstanceProbes, ALockLeftWithNoInstanceRunningMakesAPrimaryWithoutOwning)
{
    {
        // An empty lock file with no holder; the probe opens it instead of creating it.
        QFile leftOver(lockPath());
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    }
    Probe& probe = startReady();
    EXPECT_TRUE(probe.said("decision primary"));
    EXPECT_TRUE(probe.said("lock opened")) << qPrintable(probe.output);

    // Its last holder ending takes the leftover away.
    EXPECT_EQ(start({"/Kill"}).finish(), 0);
    EXPECT_EQ(probe.finish(), 0);
    EXPECT_FALSE(QFile::exists(lockPath()));
}

TEST_F(InstanceProbes, AnInstanceNotYetAnsweringReceivesNothingAndTheSecondStillEnds)
{
    // Without markReady the probe holds the lock but never handles messages.
    Probe& first = start({"--never-ready"});
    ASSERT_TRUE(first.waitFor("lock created")) << qPrintable(first.output);

    Probe& second = start({});
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(second.said(sent("OPEN", first))) << qPrintable(second.output);
    // The OPEN gets no reply, yet the second process does not wait and ends.
    EXPECT_TRUE(second.said("reply none"));
    EXPECT_TRUE(second.said("decision end"));

    // Reads whatever has arrived without waiting; by now no message may have been handled.
    first.collect();
    EXPECT_FALSE(first.output.contains("received")) << qPrintable(first.output);
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST_F(InstanceProbes, ACopyUnderAnotherNameBecomesASecondPrimaryWithoutOwning)
{
    Probe& first = startReady();

    // The "ipc" name differs from the fixture's "ip" one, so this is another program file.
    Probe& copy = start({}, copyOfProbe(QStringLiteral("ipc%1").arg(QCoreApplication::applicationPid())));
    ASSERT_TRUE(copy.waitFor("ready")) << qPrintable(copy.output);
    EXPECT_TRUE(copy.said("decision primary"));
    EXPECT_TRUE(copy.said("lock opened"));

    first.collect();
    EXPECT_FALSE(first.output.contains("received"));
}

// How many of the 208 names under the prefix exist for this user.
int existingEvents(const QString& prefix)
{
    int existing = 0;
    for (int number = 1; number <= kNamedEventCount; ++number) {
        // Flags 0 only open an existing name and create nothing, so counting leaves the system as
        // it was.
        sem_t* s = ::sem_open(namedEventSystemName(number, prefix.toStdString()).c_str(), 0);
        if (s != SEM_FAILED) {
            ++existing;
            ::sem_close(s);
        }
    }
    return existing;
}

// A second primary (a copy under another file name) opens the names the first
// made; its end must not take them from under the first, whose end removes them.
TEST_F(InstanceProbes, TheNamedEventsLiveWhileTheirMakerRuns)
{
    // The test process's pid keeps these names apart from those of test runs going on at the same
    // time.
    const QString prefix = QStringLiteral("TesmarinIp%1_").arg(QCoreApplication::applicationPid());
    const QStringList events{QStringLiteral("--events"), prefix};
    Probe& first = start(events);
    ASSERT_TRUE(first.waitFor("ready")) << qPrintable(first.output);
    EXPECT_TRUE(first.said("events 208 208")) << qPrintable(first.output);

    const QString copyProgram = copyOfProbe(QStringLiteral("ipe%1").arg(QCoreApplication::applicationPid()));
    Probe& copy = start(events, copyProgram);
    ASSERT_TRUE(copy.waitFor("ready")) << qPrintable(copy.output);
    EXPECT_TRUE(copy.said("decision primary"));
    // The copy opened every name but made none, so it owns none.
    EXPECT_TRUE(copy.said("events 208 0")) << qPrintable(copy.output);

    // Started from the copy's file, this /Kill reaches the copy and not the first.
    EXPECT_EQ(start({"/Kill"}, copyProgram).finish(), 0);
    EXPECT_EQ(copy.finish(), 0);
    EXPECT_TRUE(copy.said("exit"));
    // The copy's end leaves every name in place, since the first still owns them.
    EXPECT_EQ(existingEvents(prefix), kNamedEventCount);

    EXPECT_EQ(start({"/Kill"}).finish(), 0);
    EXPECT_EQ(first.finish(), 0);
    // The first owned the names, so its end removes them all.
    EXPECT_EQ(existingEvents(prefix), 0);
}

// Another program that happens to bear the same file name, started earlier
// (listed first), must not take the handshake meant for the instance.
TEST_F(InstanceProbes, TheLookupPrefersTheProcessThatAnswers)
{
    ASSERT_TRUE(QDir(m_root.path()).mkdir("other"));
    const QString namesake = m_root.filePath("other/" + QFileInfo(m_program).fileName());
    // A different program (sleep) under the same file name as the fixture's probe, in another
    // folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), namesake));
    ASSERT_TRUE(QFile::setPermissions(namesake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Sleeping 60 s keeps it running through the whole test.
    Probe& other = start({"60"}, namesake);
    ASSERT_EQ(other.process.state(), QProcess::Running);

    Probe& first = startReady();
    Probe& second = start({});
    EXPECT_EQ(second.finish(), 0);
    EXPECT_TRUE(second.said(sent("OPEN", first))) << qPrintable(second.output);
    EXPECT_TRUE(first.waitFor("received OPEN"));

    Probe& killer = start({"/Kill"});
    EXPECT_EQ(killer.finish(), 0);
    EXPECT_TRUE(killer.said(sent("KILL", first))) << qPrintable(killer.output);
    EXPECT_EQ(first.finish(), 0);
    // The namesake neither took the KILL nor was ended by it.
    EXPECT_EQ(other.process.state(), QProcess::Running);
}

} // namespace
