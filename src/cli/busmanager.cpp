/*
 * Talks to the running program's Manager object on the session bus. Each edit is one blocking
 * method call. Every read is a single GetAll on the properties interface, from which the rules,
 * the kept-aside path or the focus are picked out. find calls makeApplication before it connects,
 * and it returns a manager only when the service name is registered. watchFocus rereads those
 * properties on each PropertiesChanged signal, inside a local event loop that ends when a read
 * fails or the service leaves the bus.
 */
#include "busmanager.h"

#include "busconnection.h"
#include "dbus/sessionnames.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QObject>

namespace tesmarin::cli {

namespace {

// An absent key gives an invalid QVariant, which turns into an empty string, so missing properties
// read as empty text.
std::string text(const QVariant& value)
{
    return value.toString().toStdString();
}

// Receives the manager's PropertiesChanged (QtDBus delivers signals to slots).
class ChangeListener final : public QObject
{
    Q_OBJECT

public:
    // QtDBus delivers a signal only to a slot named with SLOT, so the callback is wrapped in a
    // QObject that has one.
    explicit ChangeListener(std::function<void()> changed) : m_changed(std::move(changed)) {}

public slots:
    void propertiesChanged() { m_changed(); }

private:
    std::function<void()> m_changed;
};

} // namespace

struct BusManager::Bus
{
    // Built unconnected, with an empty name; find replaces it with the session bus before any call
    // is made.
    QDBusConnection connection{QString()};

    QDBusMessage call(const char* member, const QVariantList& arguments,
                      const char* interface = dbus::kManagerInterface)
    {
        // Every call goes to the one service and the root object; only the interface changes, and
        // it defaults to the manager's own.
        QDBusMessage message = QDBusMessage::createMethodCall(name(dbus::kServiceName), name(dbus::kRootPath),
                                                              name(interface), name(member));
        message.setArguments(arguments);
        // Blocks the main thread until the reply arrives or the timeout passes; the caller reads
        // an error reply from the message's type.
        return connection.call(message, QDBus::Block, dbus::kCallTimeoutMs);
    }

    std::optional<QVariantMap> properties()
    {
        const QDBusMessage reply =
            call("GetAll", {name(dbus::kManagerInterface)}, dbus::kPropertiesInterface);
        // An error or timeout reply gives nullopt, so callers cannot tell a failed read from an
        // absent service.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }
};

BusManager::BusManager() : m_bus(std::make_unique<Bus>()) {}
BusManager::~BusManager() = default;

std::unique_ptr<BusManager> BusManager::find()
{
    if (!sessionBusKnown())
        return nullptr;
    // The application object is made before the session bus connection is fetched.
    makeApplication();
    std::unique_ptr<BusManager> manager(new BusManager);
    QDBusConnection& connection = manager->m_bus->connection;
    connection = QDBusConnection::sessionBus();
    // A connection that fails, or a bus with no program registered, returns null, and the caller
    // then works without the program.
    if (!connection.isConnected() || !connection.interface()->isServiceRegistered(name(dbus::kServiceName)))
        return nullptr;
    return manager;
}

std::optional<autoswitch::RuleSet> BusManager::rules()
{
    const auto properties = m_bus->properties();
    if (!properties)
        return std::nullopt;
    autoswitch::RuleSet rules;
    rules.enabled = properties->value(QStringLiteral("AutoSwitch")).toBool();
    rules.defaultProfile = int(properties->value(QStringLiteral("DefaultProfile")).toUInt());
    // a(ssu): application, title, profile.
    const QDBusArgument list = properties->value(QStringLiteral("Rules")).value<QDBusArgument>();
    // Each element is an (application, title, profile) structure; the three reads must match the
    // signature's order.
    list.beginArray();
    while (!list.atEnd()) {
        QString application, title;
        uint profile = 0;
        list.beginStructure();
        list >> application >> title >> profile;
        list.endStructure();
        rules.rules.push_back({application.toStdString(), title.toStdString(), int(profile)});
    }
    list.endArray();
    return rules;
}

std::string BusManager::keptAside()
{
    const auto properties = m_bus->properties();
    return properties ? text(properties->value(QStringLiteral("RulesFileKeptAside"))) : std::string();
}

BusResult BusManager::addRule(const autoswitch::Rule& rule, unsigned& position)
{
    const QDBusMessage reply =
        m_bus->call("AddRule", {QString::fromStdString(rule.application), QString::fromStdString(rule.title),
                                uint(rule.profile)});
    // Read before the result is checked; on an error reply the arguments list is empty, value(0)
    // is an invalid QVariant and position becomes 0.
    position = reply.arguments().value(0).toUInt();
    return resultOf(reply);
}

BusResult BusManager::removeRule(unsigned position)
{
    return resultOf(m_bus->call("RemoveRule", {position}));
}

BusResult BusManager::moveRule(unsigned from, unsigned to)
{
    return resultOf(m_bus->call("MoveRule", {from, to}));
}

BusResult BusManager::setDefaultProfile(int profile)
{
    return resultOf(m_bus->call("SetDefaultProfile", {uint(profile)}));
}

BusResult BusManager::setAutoSwitch(bool on)
{
    return resultOf(m_bus->call("SetAutoSwitch", {on}));
}

std::optional<BusFocus> BusManager::focus()
{
    const auto properties = m_bus->properties();
    if (!properties)
        return std::nullopt;
    // The focused window arrives as a string-keyed map; keys it lacks leave the matching fields
    // false or empty.
    const QVariantMap window = qdbus_cast<QVariantMap>(properties->value(QStringLiteral("FocusedWindow")));
    BusFocus focus;
    focus.seen = window.value(QStringLiteral("seen")).toBool();
    focus.appId = text(window.value(QStringLiteral("app_id")));
    focus.wmClass = text(window.value(QStringLiteral("wm_class")));
    focus.wmInstance = text(window.value(QStringLiteral("wm_instance")));
    focus.title = text(window.value(QStringLiteral("title")));
    focus.backend = text(properties->value(QStringLiteral("FocusBackend")));
    focus.failure = text(properties->value(QStringLiteral("FocusFailure")));
    return focus;
}

bool BusManager::watchFocus(const std::function<void(const BusFocus&)>& seen)
{
    QEventLoop loop;
    std::optional<BusFocus> last;
    // Quits the loop when the properties can no longer be read. It reports only a focus that
    // differs from the last one, so changes to other manager properties are not passed to seen.
    const auto tell = [&] {
        std::optional<BusFocus> now = focus();
        if (!now) {
            loop.quit();
            return;
        }
        if (now != last)
            seen(*now);
        last = std::move(now);
    };
    // Any change of the manager's properties may be one of the focus's.
    ChangeListener listener(tell);
    // Listens to every PropertiesChanged from the service's root object, whichever interface
    // changed.
    if (!m_bus->connection.connect(name(dbus::kServiceName), name(dbus::kRootPath),
                                   name(dbus::kPropertiesInterface), QStringLiteral("PropertiesChanged"),
                                   &listener, SLOT(propertiesChanged())))
        return false;
    // The loop also ends when the program leaves the bus, even if no property change comes first.
    QDBusServiceWatcher gone(name(dbus::kServiceName), m_bus->connection,
                             QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
    // The first call reports the current focus before any signal arrives.
    tell();
    // The loop runs only when the first read succeeded; otherwise the call returns at once, still
    // true, because listening itself worked.
    if (last)
        loop.exec();
    return true;
}

} // namespace tesmarin::cli

#include "busmanager.moc"
