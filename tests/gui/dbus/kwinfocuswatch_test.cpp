// The KDE focus watcher on a private session bus (dbus-run-session) with a
// stand-in for KWin's scripting interface: the script is loaded from the
// program's data folder, run, and unloaded when the watcher goes.

#include "dbus/kwinfocuswatch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace tesmarin;

namespace {

// A loaded script as KWin keeps it on the bus.
class FakeScript final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")

public:
    // Each run call on the bus appends "run" to the list it was given, so it shares one log with
    // the scripting object.
    explicit FakeScript(QStringList& calls) : m_calls(calls) {}

public slots:
    void run() { m_calls.push_back(QStringLiteral("run")); }

private:
    // A reference to the scripting object's calls list, which owns this script and destroys it
    // along with the list.
    QStringList& m_calls;
};

// KWin's scripting interface, as much of it as the watcher uses.
class FakeScripting final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")

public:
    // scriptPath: where a loaded script is put, "%1" its id.
    explicit FakeScripting(QString scriptPath) : m_scriptPath(std::move(scriptPath))
    {
        // Registers /Scripting and takes the name org.kde.KWin on the session bus, so a watcher
        // that calls that name reaches this object. The destructor gives both up, along with the
        // script object if one was loaded.
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.registerObject(QStringLiteral("/Scripting"), this, QDBusConnection::ExportAllSlots);
        bus.registerService(QStringLiteral("org.kde.KWin"));
    }
    ~FakeScripting() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.kde.KWin"));
        bus.unregisterObject(QStringLiteral("/Scripting"));
        if (m_script)
            bus.unregisterObject(m_scriptPath.arg(m_id));
    }

    // Every call the watcher makes, in order, as "member argument" strings.
    QStringList calls;
    // What isScriptLoaded answers; true makes it look as though an earlier run left the script
    // loaded.
    bool leftLoaded = false;
    // When set, loadScript answers -1 and registers no script object.
    bool refuse = false;

public slots:
    bool isScriptLoaded(const QString& name)
    {
        calls.push_back(QStringLiteral("isScriptLoaded ") + name);
        return leftLoaded;
    }
    // On success the script object is registered at m_scriptPath with %1 replaced by m_id, which
    // is 7: "/Scripting/Script%1" gives /Scripting/Script7 and "/%1" gives /7. The id is returned
    // so the watcher can find it.
    int loadScript(const QString& file, const QString& name)
    {
        calls.push_back(QStringLiteral("loadScript %1 %2").arg(file, name));
        if (refuse)
            return -1;
        m_script = std::make_unique<FakeScript>(calls);
        QDBusConnection::sessionBus().registerObject(m_scriptPath.arg(m_id), m_script.get(),
                                                     QDBusConnection::ExportAllSlots);
        return m_id;
    }
    bool unloadScript(const QString& name)
    {
        calls.push_back(QStringLiteral("unloadScript ") + name);
        return true;
    }

private:
    QString m_scriptPath;
    int m_id = 7;
    std::unique_ptr<FakeScript> m_script;
};

// Each test gets a temporary folder holding a one-line focus.js. SetUp fails at once without a
// session bus, since every test talks over it.
class KWinFocus : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        std::ofstream(m_script.toStdString()) << "// the script\n";
    }

    QTemporaryDir m_folder;
    QString m_script = m_folder.filePath(QStringLiteral("focus.js"));
};

TEST_F(KWinFocus, LoadsTheScriptRunsItAndUnloadsItWhenTheWatcherGoes)
{
    // The expected order is the loaded check, the load with the script's full path and the name
    // tesmarin-focus, then run on the script object; the unload comes when the watcher is
    // destroyed.
    FakeScripting kwin(QStringLiteral("/Scripting/Script%1"));
    {
        dbus::KWinFocusWatch watch(m_script, QDBusConnection::sessionBus());
        EXPECT_EQ(watch.backend(), QStringLiteral("kde"));
        ASSERT_TRUE(watch.start()) << qPrintable(watch.failure());
        EXPECT_EQ(kwin.calls, (QStringList{QStringLiteral("isScriptLoaded tesmarin-focus"),
                                           QStringLiteral("loadScript %1 tesmarin-focus").arg(m_script),
                                           QStringLiteral("run")}));
    }
    EXPECT_EQ(kwin.calls.back(), QStringLiteral("unloadScript tesmarin-focus"));
}

TEST_F(KWinFocus, RunsTheScriptWhereOlderKWinKeepsIt)
{
    // The script object is registered at /7 rather than under /Scripting, and the watcher still
    // reaches it and runs it.
    FakeScripting kwin(QStringLiteral("/%1"));
    dbus::KWinFocusWatch watch(m_script, QDBusConnection::sessionBus());
    ASSERT_TRUE(watch.start()) << qPrintable(watch.failure());
    EXPECT_EQ(kwin.calls.back(), QStringLiteral("run"));
}

TEST_F(KWinFocus, AScriptLeftLoadedByAnEarlierRunIsLoadedAfresh)
{
    FakeScripting kwin(QStringLiteral("/Scripting/Script%1"));
    // When the name reports as already loaded, the watcher unloads it before loading it again;
    // mid(1, 2) skips the first call, the isScriptLoaded check.
    kwin.leftLoaded = true;
    dbus::KWinFocusWatch watch(m_script, QDBusConnection::sessionBus());
    ASSERT_TRUE(watch.start());
    EXPECT_EQ(kwin.calls.mid(1, 2),
              (QStringList{QStringLiteral("unloadScript tesmarin-focus"),
                           QStringLiteral("loadScript %1 tesmarin-focus").arg(m_script)}));
}

TEST_F(KWinFocus, WhatKeepsItFromFollowingIsSaid)
{
    {
        // No object holds org.kde.KWin yet, so start fails and the failure text says the call got
        // no answer.
        dbus::KWinFocusWatch noKWin(m_script, QDBusConnection::sessionBus());
        EXPECT_FALSE(noKWin.start());
        EXPECT_TRUE(noKWin.failure().contains(QStringLiteral("did not answer")))
            << qPrintable(noKWin.failure());
    }
    FakeScripting kwin(QStringLiteral("/Scripting/Script%1"));
    {
        // A missing script file fails before any bus call, and the failure names the file.
        dbus::KWinFocusWatch noScript(m_folder.filePath(QStringLiteral("missing.js")),
                                      QDBusConnection::sessionBus());
        EXPECT_FALSE(noScript.start());
        EXPECT_TRUE(noScript.failure().contains(QStringLiteral("missing.js")));
        EXPECT_TRUE(kwin.calls.isEmpty());
    }
    // A load that returns -1 fails start with "did not load".
    kwin.refuse = true;
    {
        dbus::KWinFocusWatch refused(m_script, QDBusConnection::sessionBus());
        EXPECT_FALSE(refused.start());
        EXPECT_TRUE(refused.failure().contains(QStringLiteral("did not load")));
    }
    // Nothing loaded, nothing to unload.
    EXPECT_FALSE(kwin.calls.contains(QStringLiteral("unloadScript tesmarin-focus")));
}

} // namespace

// QtDBus needs a QCoreApplication in the process, so it is made before Google Test takes its
// arguments and runs the tests.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "kwinfocuswatch_test.moc"
