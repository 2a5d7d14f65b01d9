/*
 * Loads a focus-reporting script into KWin over KWin's D-Bus scripting interface, and unloads it
 * when the watcher is destroyed; the focus itself reaches the program through the inherited pushed
 * watcher. start() checks that the file exists, clears any copy already loaded under the same
 * name, loads the script and then runs it. m_loaded records that KWin holds the script, so the
 * destructor unloads only in that case. m_failure keeps the reason the last start failed.
 */
#include "dbus/kwinfocuswatch.h"

#include <QDBusMessage>
#include <QFileInfo>

namespace tesmarin::dbus {

namespace {

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString kScriptInterface = QStringLiteral("org.kde.kwin.Script");
// KWin answers at once; a hung one must not hold the program's start.
constexpr int kKWinTimeoutMs = 3000;

// Only a ReplyMessage counts: an error reply or a timed-out call comes back as an ErrorMessage, so
// callers read arguments only after this check.
bool answered(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

KWinFocusWatch::KWinFocusWatch(QString scriptFile, QDBusConnection bus, QObject* parent)
    : PushedFocusWatch(QStringLiteral("kde"), parent), m_scriptFile(std::move(scriptFile)),
      m_bus(std::move(bus))
{
}

KWinFocusWatch::~KWinFocusWatch()
{
    // Unloads by name, so no id needs to be kept; the answer is not checked.
    if (m_loaded)
        callScripting(QStringLiteral("unloadScript"), {QString::fromLatin1(kKWinScriptName)});
}

QDBusMessage KWinFocusWatch::callScripting(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface, method);
    call.setArguments(arguments);
    return m_bus.call(call, QDBus::Block, kKWinTimeoutMs);
}

bool KWinFocusWatch::start()
{
    // A second start() after a success does nothing and reports success.
    if (m_loaded)
        return true;
    if (!QFileInfo(m_scriptFile).isFile()) {
        m_failure = QStringLiteral("the KWin script %1 is missing").arg(m_scriptFile);
        return false;
    }
    const QString name = QString::fromLatin1(kKWinScriptName);
    // A program that ended without unloading it (a crash) left it loaded.
    const QDBusMessage loaded = callScripting(QStringLiteral("isScriptLoaded"), {name});
    if (!answered(loaded)) {
        m_failure =
            QStringLiteral("KWin's scripting interface did not answer: %1").arg(loaded.errorMessage());
        return false;
    }
    if (loaded.arguments().value(0).toBool())
        callScripting(QStringLiteral("unloadScript"), {name});
    const QDBusMessage reply = callScripting(QStringLiteral("loadScript"), {m_scriptFile, name});
    // loadScript answers the new script's id; both a call that got no reply and a negative id
    // count as failure.
    const int id = answered(reply) ? reply.arguments().value(0).toInt() : -1;
    if (id < 0) {
        m_failure =
            QStringLiteral("KWin did not load the script %1 %2").arg(m_scriptFile, reply.errorMessage());
        return false;
    }
    // Set before the run, so if the run fails the destructor still unloads the script KWin now
    // holds.
    m_loaded = true;
    if (!runScript(id)) {
        m_failure = QStringLiteral("KWin loaded the script but did not run it");
        return false;
    }
    m_failure.clear();
    return true;
}

// KWin 6 (and late 5) keeps a loaded script at /Scripting/Script<id>, older
// KWin 5 at /<id>; Scripting.start runs every script loaded and not running.
bool KWinFocusWatch::runScript(int id) const
{
    for (const QString& path :
         {QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id)}) {
        const QDBusMessage run =
            QDBusMessage::createMethodCall(kKWinService, path, kScriptInterface, QStringLiteral("run"));
        if (answered(m_bus.call(run, QDBus::Block, kKWinTimeoutMs)))
            return true;
    }
    return answered(callScripting(QStringLiteral("start"), {}));
}

} // namespace tesmarin::dbus
