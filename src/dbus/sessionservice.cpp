/*
 * Serves the program's session D-Bus interface as one virtual object at the root path and at the
 * keyboard path below it, and maps calls onto the main window's parts. handleMessage routes each
 * method call, by path and interface, to the Properties, manager or keyboard handler. Keyboard
 * methods check their signature and run their device work as jobs on the window's queue, answering
 * the caller only once the job ends. Signals go out only after publish() succeeds. The keyboard
 * object is announced or withdrawn as the device count crosses zero, and m_keyboardTold remembers
 * the values last sent so that only changes are signalled.
 */
#include "dbus/sessionservice.h"

#include "dbus/sessionnames.h"
#include "dbus/sessionreplies.h"
#include "presentation/languagetexts.h"
#include "storage/keyboardbackup.h"
#include "storage/profilesync.h"
#include "ui/common/controlids.h"
#include "ui/keys/keyassignments.h"
#include "ui/keys/keygrid.h"
#include "ui/lighting/lightingpanel.h"
#include "ui/main/tesmarindlg.h"
#include "ui/profiles/profilebar.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QThread>

#include <memory>

// Types of the object manager's answer and signals.
using InterfaceProperties = QMap<QString, QVariantMap>;            // a{sa{sv}}
using ManagedObjects = QMap<QDBusObjectPath, InterfaceProperties>; // a{oa{sa{sv}}}
// Declared so the nested maps can travel in a QVariant; the constructor also registers them with
// QtDBus so they marshal as a{sa{sv}} and a{oa{sa{sv}}}.
Q_DECLARE_METATYPE(InterfaceProperties)
Q_DECLARE_METATYPE(ManagedObjects)

namespace tesmarin::dbus {

namespace {

// The document kept in the tree, org.tesmarin.Tesmarin1.xml, as the build took it.
const char kIntrospectionXml[] =
#include "dbus/introspection.inc"
    ;
// Converted once; interfaceElement cuts single interface blocks out of this text for introspect().
const QString kIntrospectionDocument = QString::fromUtf8(kIntrospectionXml);

QString managerName()
{
    return QString::fromLatin1(kManagerInterface);
}
QString keyboardName()
{
    return QString::fromLatin1(kKeyboardInterface);
}

// A profile argument (1-3, as the user numbers them) as the keyboard's 0-2.
std::optional<int> keyboardProfile(const QVariant& value, QString& error)
{
    // toUInt gives 0 for a value that is not a number, and 0 falls outside 1-3; for example, 2
    // becomes index 1.
    const uint profile = value.toUInt();
    if (profile >= 1 && profile <= 3)
        return int(profile) - 1;
    error = QStringLiteral("profile %1 does not exist: profiles are numbered 1 to 3, as on the window and "
                           "the keyboard")
                .arg(profile);
    return std::nullopt;
}

// An absolute path, as files are named to a program that runs elsewhere.
std::optional<std::filesystem::path> fileArgument(const QVariant& value, QString& error)
{
    const QString text = value.toString();
    // Built from UTF-16 so characters outside Latin-1 survive; empty text is tested separately,
    // and a relative path such as backup.bin is refused.
    const std::filesystem::path path(text.toStdU16String());
    if (text.isEmpty() || !path.is_absolute()) {
        error = QStringLiteral("'%1' is not an absolute path").arg(text);
        return std::nullopt;
    }
    return path;
}

// What a job found, answered on the UI thread once the job is done.
struct Outcome
{
    // Set by runJob's wrapper only after the work returns; a false value at answer time means the
    // queue dropped the job, which becomes a Busy error.
    bool ran = false;
    const char* error = nullptr; // an error name, or null
    QString text;
    // The reply's arguments when there is no error; empty for a method that answers nothing.
    QVariantList values;
};

// The flows' view for work the interface asked for: what changes the window
// goes to the window's view; messages go to the caller (the last one is kept
// as the error text), never into a message box the caller would wait for.
class CallerView final : public storage::SyncView
{
public:
    explicit CallerView(storage::SyncView& window) : m_window(window) {}

    void showMessage(std::string_view key) override { m_message = m_window.text(key); }
    std::string text(std::string_view key) override { return m_window.text(key); }
    void showFormatError(const std::filesystem::path& path, storage::ProfileFileCheck) override
    {
        // Only the path and a fixed phrase are kept; the kind of format problem found is not
        // passed on.
        m_message = path.string() + ": not a valid profile file";
    }
    bool isChanged() const override { return m_window.isChanged(); }
    void setChanged(bool changed) override { m_window.setChanged(changed); }
    bool isProfileManagerChanged() const override { return m_window.isProfileManagerChanged(); }
    void clearProfileManagerChanged() override { m_window.clearProfileManagerChanged(); }
    void selectProfileManagerRow(int n) override { m_window.selectProfileManagerRow(n); }
    void redrawKeyButtons() override { m_window.redrawKeyButtons(); }
    void refreshProfileName() override { m_window.refreshProfileName(); }
    // Every question the flows ask is answered No, so a flow never waits on a person; whatever No
    // means in that flow is what the D-Bus caller gets.
    storage::Answer askYesNo(std::string_view) override { return storage::Answer::No; }
    // No dialog is shown, and an empty path comes back, so interface calls must carry their paths
    // as arguments.
    std::optional<std::filesystem::path> openFileDialog(std::string_view, std::string_view) override
    {
        return {};
    }
    std::optional<std::filesystem::path> saveFileDialog(std::string_view, std::string_view) override
    {
        return {};
    }
    void showWriteFailure(const std::filesystem::path& path, const std::error_code& error,
                          storage::WrittenFile) override
    {
        m_message = path.string() + ": could not be written: " + error.message();
    }
    // The caller is told where, in the method's answer.
    void showRestoreKept(const std::filesystem::path&) override {}
    // The busy indication still goes to the window, so the user sees work going on even when a
    // caller started it.
    void showBusy() override { m_window.showBusy(); }
    void hideBusy() override { m_window.hideBusy(); }
    bool isKeyEditorOpen() const override { return m_window.isKeyEditorOpen(); }

    const std::string& message() const { return m_message; }

private:
    // Held by reference: the view is built inside one job's work and must not outlive the window's
    // view.
    storage::SyncView& m_window;
    std::string m_message;
};

// The keys and types here are what GetLighting and SetLighting answer: numbers as u, the direction
// as its name, and the colours as #RRGGBB strings.
QVariantMap lightingMap(const device::LightingRecord& record)
{
    QStringList colours;
    // Colours are numbered from 1, so the list's first entry is colour 1 and its last is colour
    // kColourCount.
    for (int c = 1; c <= int(device::LightingRecord::kColourCount); ++c)
        colours.push_back(QString::fromStdString(lighting::hexColour(*record.colour(c))));
    return {{QStringLiteral("mode"), uint(record.mode())},
            {QStringLiteral("brightness"), uint(record.brightness())},
            {QStringLiteral("speed"), uint(record.speed())},
            {QStringLiteral("direction"), QString::fromLatin1(lighting::directionName(record.direction()))},
            {QStringLiteral("user_slot"), uint(record.userSlot())},
            {QStringLiteral("colours"), colours}};
}

// SetLighting's colours, a{us}; false when they are something else.
bool readColours(const QVariant& value, lighting::LightingFields& fields, QString& error)
{
    // The a{us} map arrives still marshalled inside the variant, so its signature is checked
    // before it is walked.
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a{us}")) {
        error = QStringLiteral("colours must be a{us}: colour number 1-5 to #RRGGBB");
        return false;
    }
    argument.beginMap();
    while (!argument.atEnd()) {
        uint number = 0;
        QString text;
        argument.beginMapEntry();
        // The colour number is taken as given, with no range check here; only the text is
        // validated.
        argument >> number >> text;
        argument.endMapEntry();
        const auto colour = lighting::parseHexColour(text.toStdString());
        if (!colour) {
            error = QStringLiteral("bad colour '%1' (expected #RRGGBB)").arg(text);
            return false;
        }
        // A repeated number adds a second entry rather than replacing the first.
        fields.colours.emplace_back(int(number), *colour);
    }
    argument.endMap();
    return true;
}

// SetLighting's fields; false with `error` for a field unknown or of the wrong type.
bool readFields(const QVariantMap& map, lighting::LightingFields& fields, QString& error)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString& name = it.key();
        const QVariant& value = it.value();
        // Only an exact u counts as a number: an i or t value for mode is refused, not converted.
        const bool isNumber = value.typeId() == QMetaType::UInt;
        // Points at the field that a numeric name fills, or is null for any other name, so one
        // branch serves all four numbers and the error text can tell a wrong type from an unknown
        // name.
        std::optional<int>* number = name == QLatin1String("mode")         ? &fields.mode
                                     : name == QLatin1String("brightness") ? &fields.brightness
                                     : name == QLatin1String("speed")      ? &fields.speed
                                     : name == QLatin1String("user_slot")  ? &fields.userSlot
                                                                           : nullptr;
        // Values above 65535 are clamped to 0xFFFF before the int conversion, so 70000 becomes
        // 65535 and a huge uint never wraps to a negative int.
        if (number && isNumber) {
            *number = int(std::min(value.toUInt(), 0xFFFFu));
        } else if (name == QLatin1String("direction") && value.typeId() == QMetaType::QString &&
                   (value.toString() == QLatin1String("first") ||
                    value.toString() == QLatin1String("second"))) {
            // Only the literal words first and second are accepted; any other direction falls to
            // the error branch below.
            fields.direction = value.toString() == QLatin1String("first") ? lighting::kFirstDirection
                                                                          : lighting::kSecondDirection;
        } else if (name == QLatin1String("colours")) {
            if (!readColours(value, fields, error))
                return false;
        } else {
            // A known numeric name with a value that is not u gets the type message; everything
            // else, including a direction with a bad value, gets the general one.
            error = number ? QStringLiteral("%1 must be a number (u)").arg(name)
                           : QStringLiteral("'%1' is no lighting field (mode, brightness, speed, direction, "
                                            "user_slot, colours) or has a bad value")
                                 .arg(name);
            return false;
        }
    }
    return true;
}

} // namespace

const QString& introspectionDocument()
{
    return kIntrospectionDocument;
}

// Cuts one interface block out of the document by plain text search, from its opening tag to the
// end of the next closing tag, and appends a newline; an interface absent from the document yields
// an empty string, which introspect then leaves out.
QString interfaceElement(const QString& interfaceName)
{
    const QString& document = introspectionDocument();
    const qsizetype start = document.indexOf(QStringLiteral("<interface name=\"%1\"").arg(interfaceName));
    if (start < 0)
        return {};
    static const QString end = QStringLiteral("</interface>");
    const qsizetype stop = document.indexOf(end, start);
    // For example, a start of 100 and a stop of 400 give mid(100, 400 + 12 - 100), the 312
    // characters up to the end of the 12-character closing tag.
    return stop < 0 ? QString() : document.mid(start, stop + end.size() - start) + QLatin1Char('\n');
}

// Connects the window's signals to property and object signals; the connection stays empty until
// publish(), and the senders check m_published, so changes before publishing are dropped.
SessionService::SessionService(ServiceParts parts, QObject* parent)
    : QDBusVirtualObject(parent), m_parts(std::move(parts)), m_connection(QString())
{
    qDBusRegisterMetaType<InterfaceProperties>();
    qDBusRegisterMetaType<ManagedObjects>();
    ui::CTesmarinDlg& window = m_parts.window;
    // Changes in the device count decide whether the keyboard object appears or disappears.
    connect(&window, &ui::CTesmarinDlg::deviceCountChanged, this, &SessionService::keyboardCountChanged);
    // Both names are offered on every profile change; propertiesChanged drops any whose value did
    // not move.
    connect(&window.activeProfile(), &ui::ActiveProfile::changed, this, [this] {
        propertiesChanged({QStringLiteral("ActiveProfile"), QStringLiteral("MacroCapacity")});
    });
    connect(&window.lightingPanel(), &ui::LightingPanel::reportRateChanged, this, [this] {
        propertiesChanged({QStringLiteral("ReportRate"), QStringLiteral("Modes")});
    });
    connect(&window.keyGrid(), &ui::KeyGrid::bankChanged, this,
            [this] { propertiesChanged({QStringLiteral("Bank")}); });
    followAutoSwitch();
}

// Unregisters only what a successful publish() registered; otherwise nothing on the bus is
// touched.
SessionService::~SessionService()
{
    if (m_published) {
        m_connection.unregisterService(QString::fromLatin1(kServiceName));
        m_connection.unregisterObject(QString::fromLatin1(kRootPath), QDBusConnection::UnregisterTree);
    }
}

// Returns an empty string on success, or a sentence naming what failed.
QString SessionService::publish(QDBusConnection connection)
{
    // Fails before any state changes, with the bus's last error text.
    if (!connection.isConnected())
        return QStringLiteral("no session bus: %1").arg(connection.lastError().message());
    m_connection = connection;
    // SubPath lets this one virtual object receive calls for the keyboard path below the root as
    // well.
    if (!connection.registerVirtualObject(QString::fromLatin1(kRootPath), this, QDBusConnection::SubPath))
        return QStringLiteral("cannot register %1").arg(QString::fromLatin1(kRootPath));
    if (!connection.registerService(QString::fromLatin1(kServiceName))) {
        // Undoes the object registration so that a failed publish leaves nothing registered.
        connection.unregisterObject(QString::fromLatin1(kRootPath), QDBusConnection::UnregisterTree);
        return QStringLiteral("the name %1 is taken").arg(QString::fromLatin1(kServiceName));
    }
    m_published = true;
    // Announces the keyboard at once when a device is already present, because no count change may
    // follow.
    keyboardCountChanged(m_parts.window.deviceCount());
    return {};
}

bool SessionService::hasKeyboard() const
{
    return m_parts.window.deviceCount() > 0;
}

// The keyboard node is listed under the root only while a keyboard exists, matching what
// handleMessage accepts; any other path introspects as empty.
QString SessionService::introspect(const QString& path) const
{
    if (path == QLatin1String(kRootPath))
        return interfaceElement(managerName()) +
               interfaceElement(QString::fromLatin1(kObjectManagerInterface)) +
               (hasKeyboard() ? QStringLiteral("<node name=\"%1\"/>\n").arg(QLatin1String(kKeyboardNode))
                              : QString());
    if (path == QLatin1String(kKeyboardPath) && hasKeyboard())
        return interfaceElement(keyboardName());
    return {};
}

// Returning false hands the message back to QtDBus; returning true means an answer has been or
// will be sent from here.
bool SessionService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Signals and replies are left alone; only method calls are handled.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    // Introspection and Peer are answered by QtDBus, from introspect().
    if (interface == QLatin1String("org.freedesktop.DBus.Introspectable") ||
        interface == QLatin1String("org.freedesktop.DBus.Peer"))
        return false;
    const QString path = message.path();
    // Other paths in the registered subtree are not served.
    if (path != QLatin1String(kRootPath) && path != QLatin1String(kKeyboardPath))
        return false;
    // The keyboard path exists only while a device is connected; any call to it otherwise gets
    // NoKeyboard, Properties calls included.
    if (path == QLatin1String(kKeyboardPath) && !hasKeyboard()) {
        sendError(connection, message, kErrorNoKeyboard, QStringLiteral("no keyboard"));
        return true;
    }
    // Properties is tested first so that Get and GetAll on either path reach one handler, which
    // picks the interface by path.
    if (interface == QLatin1String(kPropertiesInterface))
        handleProperties(message, connection);
    else if (path == QLatin1String(kRootPath))
        handleManager(message, connection);
    else
        handleKeyboard(message, connection);
    return true;
}

// --- Properties ------------------------------------------------------------

QVariantMap SessionService::keyboardProperties() const
{
    // Every value is read live from the window, so the result reflects the moment of the call.
    ui::CTesmarinDlg& window = m_parts.window;
    // A negative profile reports 0; indexes 0-2 report as 1-3, the user's numbering.
    const int profile = window.activeProfile().profile();
    // The rate index is clamped to 0-3 before the kReportRatesHz lookup, so an index out of range
    // reads the nearest end of the table.
    const int rate = window.lightingPanel().reportRate();
    QList<uint> modes;
    // Zero entries in the mode list are skipped; the rest are reported as u values.
    for (std::uint8_t mode : window.lightingPanel().model().modeList())
        if (mode != 0)
            modes.push_back(mode);
    return {
        {QStringLiteral("ActiveProfile"), uint(profile >= 0 ? profile + 1 : 0)},
        {QStringLiteral("ReportRate"), uint(lighting::kReportRatesHz[std::size_t(std::clamp(rate, 0, 3))])},
        {QStringLiteral("Bank"), window.keyGrid().bank() == 0 ? QStringLiteral("A") : QStringLiteral("B")},
        {QStringLiteral("Emulated"), m_parts.emulated},
        {QStringLiteral("StateFile"), m_parts.stateFile},
        {QStringLiteral("MacroCapacity"), uint(m_parts.commands.macroCapacity())},
        {QStringLiteral("Modes"), QVariant::fromValue(modes)}};
}

// Implements org.freedesktop.DBus.Properties on both paths; the path decides the owning interface,
// the manager at the root and the keyboard at the keyboard path.
void SessionService::handleProperties(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QVariantList arguments = message.arguments();
    const bool atRoot = message.path() == QLatin1String(kRootPath);
    const QString owner = atRoot ? managerName() : keyboardName();
    const QVariantMap properties = atRoot ? managerProperties() : keyboardProperties();
    const QString member = message.member();
    const QString interface = arguments.value(0).toString();
    // GetAll for any other interface name answers an empty map, not an error.
    if (member == QLatin1String("GetAll") && message.signature() == QLatin1String("s")) {
        sendReply(connection, message, {interface == owner ? properties : QVariantMap()});
    } else if (member == QLatin1String("Get") && message.signature() == QLatin1String("ss")) {
        const QString name = arguments.value(1).toString();
        // Get on another interface or for an unknown name is InvalidArgs; a known value is wrapped
        // in QDBusVariant so it goes out as v.
        if (interface != owner || !properties.contains(name))
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("no property %1.%2").arg(interface, name)));
        else
            sendReply(connection, message, {QVariant::fromValue(QDBusVariant(properties.value(name)))});
    } else if (member == QLatin1String("Set")) {
        // Every Set is refused, whatever its arguments.
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                     QStringLiteral("the properties are read only")));
    } else {
        // Also reached by Get or GetAll with the wrong signature.
        connection.send(
            message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no method %1").arg(member)));
    }
}

// Version is inserted after the auto-switch properties, so it wins if a name clashes.
QVariantMap SessionService::managerProperties() const
{
    QVariantMap properties = autoSwitchProperties();
    properties.insert(QStringLiteral("Version"), m_parts.version);
    return properties;
}

// Unlike the keyboard's, manager changes are sent without comparing them to earlier values.
void SessionService::managerPropertiesChanged(const QStringList& names)
{
    if (m_published)
        sendPropertiesChanged(QString::fromLatin1(kRootPath), managerName(), managerProperties(), names);
}

// Sends only the names whose value differs from m_keyboardTold, updating it as it goes; nothing is
// sent before the keyboard has been announced.
void SessionService::propertiesChanged(const QStringList& names)
{
    if (!m_published || !m_keyboardShown)
        return;
    const QVariantMap all = keyboardProperties();
    QStringList changed;
    for (const QString& name : names)
        if (!m_keyboardTold.contains(name) || m_keyboardTold.value(name) != all.value(name)) {
            m_keyboardTold.insert(name, all.value(name));
            changed.push_back(name);
        }
    if (!changed.isEmpty())
        sendPropertiesChanged(QString::fromLatin1(kKeyboardPath), keyboardName(), all, changed);
}

// The invalidated list is always empty, because every changed name carries its value.
void SessionService::sendPropertiesChanged(const QString& path, const QString& interface,
                                           const QVariantMap& all, const QStringList& names)
{
    QVariantMap changed;
    for (const QString& name : names)
        changed.insert(name, all.value(name));
    QDBusMessage signal = QDBusMessage::createSignal(path, QString::fromLatin1(kPropertiesInterface),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments follow PropertiesChanged's order: interface, changed map, invalidated names.
    signal << interface << changed << QStringList();
    m_connection.send(signal);
}

// --- The object manager and the keyboard's coming and going ----------------

QVariantMap SessionService::managedInterfaces() const
{
    return keyboardProperties();
}

// Acts only when the keyboard count crosses between none and some; a change from 1 to 2 devices
// sends nothing.
void SessionService::keyboardCountChanged(int count)
{
    if (!m_published || (count > 0) == m_keyboardShown)
        return;
    m_keyboardShown = count > 0;
    const QDBusObjectPath path(QString::fromLatin1(kKeyboardPath));
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kRootPath), QString::fromLatin1(kObjectManagerInterface),
        m_keyboardShown ? QStringLiteral("InterfacesAdded") : QStringLiteral("InterfacesRemoved"));
    signal << QVariant::fromValue(path);
    // Reset here so that later PropertiesChanged signals are judged against what InterfacesAdded
    // just carried; cleared on removal.
    m_keyboardTold = m_keyboardShown ? managedInterfaces() : QVariantMap();
    // InterfacesAdded carries the interface with its properties, while InterfacesRemoved carries
    // only the interface names.
    if (m_keyboardShown)
        signal << QVariant::fromValue(InterfaceProperties{{keyboardName(), m_keyboardTold}});
    else
        signal << QStringList{keyboardName()};
    m_connection.send(signal);
}

void SessionService::handleManager(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    // An empty interface is accepted too, so a call that names no interface still reaches
    // GetManagedObjects.
    if (message.interface() == QLatin1String(kObjectManagerInterface) || message.interface().isEmpty()) {
        if (member == QLatin1String("GetManagedObjects")) {
            ManagedObjects objects;
            // The answer is an empty map while no keyboard exists, matching introspect and the
            // object signals.
            if (hasKeyboard())
                objects.insert(QDBusObjectPath(QString::fromLatin1(kKeyboardPath)),
                               {{keyboardName(), managedInterfaces()}});
            sendReply(connection, message, {QVariant::fromValue(objects)});
            return;
        }
    }
    // Auto-switch methods are tried before Activate; a true return means that call has been
    // answered.
    if (handleAutoSwitch(message, connection))
        return;
    if (member == QLatin1String("Activate") && message.signature() == QLatin1String("s")) {
        // Answered before any window work, so the caller never waits on what Open shows.
        sendReply(connection, message);
        // The desktop lets a window come to the front with its caller's token.
        const QString token = message.arguments().value(0).toString();
        // The token is set only on Wayland and only when one was given; an empty token leaves any
        // earlier value in place.
        if (!token.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland"))
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        ui::CTesmarinDlg& window = m_parts.window;
        // After the answer: Open may show a message box.
        QMetaObject::invokeMethod(
            &window, [&window] { window.command(ui::control::kCommandOpen); }, Qt::QueuedConnection);
        return;
    }
    connection.send(message.createErrorReply(
        QDBusError::UnknownMethod,
        QStringLiteral("no method %1 with signature %2").arg(member, message.signature())));
}

// --- The keyboard's methods ------------------------------------------------

void SessionService::handleKeyboard(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Maps each method name to the signature it must have and to its handler; the table is built
    // once, on the first call.
    static const QHash<
        QString, std::pair<QString, void (SessionService::*)(const QDBusMessage&, const QDBusConnection&)>>
        methods = {
            {QStringLiteral("SwitchProfile"), {QStringLiteral("u"), &SessionService::switchProfile}},
            {QStringLiteral("Backup"), {QStringLiteral("s"), &SessionService::backup}},
            {QStringLiteral("Restore"), {QStringLiteral("s"), &SessionService::restore}},
            {QStringLiteral("GetLighting"), {QStringLiteral("u"), &SessionService::getLighting}},
            {QStringLiteral("SetLighting"), {QStringLiteral("ua{sv}"), &SessionService::setLighting}},
            {QStringLiteral("EditKeyMask"), {QStringLiteral("uusasas"), &SessionService::editKeyMask}},
            {QStringLiteral("SetReportRate"), {QStringLiteral("u"), &SessionService::setReportRate}},
        };
    // A call without an interface is matched by member name alone.
    const bool ours = message.interface().isEmpty() || message.interface() == keyboardName();
    const auto method = methods.find(message.member());
    if (!ours || method == methods.end()) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                 QStringLiteral("no method %1").arg(message.member())));
        return;
    }
    // The signature is checked before anything else, so the handlers can read their arguments by
    // position.
    if (!hasSignature(connection, message, method->first))
        return;
    // Refused once the queue is closed, so no new job is queued while the program ends.
    if (m_parts.window.jobs().isClosed()) {
        sendError(connection, message, kErrorBusy, QStringLiteral("the program is ending"));
        return;
    }
    (this->*method->second)(message, connection);
}

namespace {

// Runs `work` as a job of the window's queue and answers the call once it is
// done: with the outcome's values, its error, or Busy when the job was dropped.
void runJob(ui::JobQueue& jobs, const QDBusMessage& message, const QDBusConnection& connection,
            std::function<void(Outcome&)> work, std::function<void(Outcome&)> done = {},
            ui::InputHold hold = ui::InputHold::Pass)
{
    // Shared because the three callbacks are separate copies that all need the same outcome.
    auto outcome = std::make_shared<Outcome>();
    jobs.run({[outcome, work = std::move(work)] {
                  work(*outcome);
                  outcome->ran = true;
              },
              [outcome, done = std::move(done)] {
                  // done is optional and is skipped when empty.
                  if (done)
                      done(*outcome);
              },
              [outcome, message, connection] {
                  // Sends exactly one answer for the call: Busy if the work never ran, otherwise
                  // the outcome's error or its values.
                  if (!outcome->ran)
                      sendError(connection, message, kErrorBusy, QStringLiteral("the program is ending"));
                  else if (outcome->error)
                      sendError(connection, message, outcome->error, outcome->text);
                  else
                      sendReply(connection, message, outcome->values);
              },
              hold});
}

// Refused maps to InvalidArgument, and any other result that is not Done maps to Failed.
const char* errorOf(lighting::ChangeOutcome::Result result)
{
    return result == lighting::ChangeOutcome::Result::Refused ? kErrorInvalidArgument : kErrorFailed;
}

} // namespace

void SessionService::switchProfile(const QDBusMessage& message, const QDBusConnection& connection)
{
    QString error;
    const auto profile = keyboardProfile(message.arguments().value(0), error);
    if (!profile) {
        sendError(connection, message, kErrorInvalidArgument, error);
        return;
    }
    ui::CTesmarinDlg& window = m_parts.window;
    // The window would not switch either, and would say why in a box.
    if (window.keys().isEditorOpen()) {
        sendError(connection, message, kErrorBusy, QStringLiteral("the key assignment editor is open"));
        return;
    }
    // As the window's profile button does: its question, its flow, its owners.
    window.profiles().switchTo(*profile, [message, connection, profile = *profile](bool switched) {
        // Answered from the flow's callback, so the caller waits until the switch has finished or
        // been declined.
        if (switched)
            sendReply(connection, message);
        else
            sendError(connection, message, kErrorFailed,
                      QStringLiteral("profile %1 was not made active").arg(profile + 1));
    });
}

void SessionService::backup(const QDBusMessage& message, const QDBusConnection& connection)
{
    QString error;
    const auto file = fileArgument(message.arguments().value(0), error);
    if (!file) {
        sendError(connection, message, kErrorInvalidArgument, error);
        return;
    }
    // The working-copy file is worked out now and captured by value; commands, defaults and window
    // are captured by reference and must outlive the job.
    runJob(m_parts.window.jobs(), message, connection,
           [&commands = m_parts.commands, &defaults = m_parts.defaults, &window = m_parts.window,
            keeper = storage::workingCopyFile(m_parts.documents), file = *file](Outcome& outcome) {
               CallerView view(window.syncView());
               const storage::KeyboardBackup backup =
                   storage::backupKeyboard({commands, defaults, view}, keeper, file);
               // A failed backup answers Failed with the flow's own message; a good one answers
               // backup.macros as u.
               if (!backup.done) {
                   outcome.error = kErrorFailed;
                   outcome.text = QString::fromStdString(backup.message);
                   return;
               }
               outcome.values = {uint(backup.macros)};
           });
}

void SessionService::restore(const QDBusMessage& message, const QDBusConnection& connection)
{
    QString error;
    const auto file = fileArgument(message.arguments().value(0), error);
    if (!file) {
        sendError(connection, message, kErrorInvalidArgument, error);
        return;
    }
    if (m_parts.window.keys().isEditorOpen()) {
        sendError(connection, message, kErrorBusy, QStringLiteral("the key assignment editor is open"));
        return;
    }
    // The window's own restore flow on the path given; the window redraws
    // its keys from the edit image the flow fills.
    runJob(
        m_parts.window.jobs(), message, connection,
        [parts = m_parts, file = *file](Outcome& outcome) {
            CallerView view(parts.window.syncView());
            storage::ProfileSync sync(parts.images, parts.commands, parts.defaults, view, parts.documents);
            // As the texts below spell out, 1 is success, 0 is the keyboard refusing the profiles,
            // and any other value is an unreadable file.
            const int result = sync.restoreFromPath(file);
            if (result != 1) {
                outcome.error = kErrorFailed;
                outcome.text = result == 0 ? QStringLiteral("the keyboard did not take the profiles")
                                           : QString::fromStdString(file.string() + ": cannot be read");
                return;
            }
            // On success the caller gets, as a string, the path that the sync reports as its last
            // automatic backup.
            outcome.values = {QString::fromStdU16String(sync.lastAutoBackup().path.u16string())};
        },
        {}, ui::InputHold::Hold);
}

void SessionService::runLighting(const QDBusMessage& message, const QDBusConnection& connection, int profile,
                                 lighting::LightingSession writes)
{
    // An empty session only reads; writing also decides whether the panel reloads afterwards.
    const bool writing = !writes.empty();
    runJob(
        m_parts.window.jobs(), message, connection,
        [&commands = m_parts.commands, profile, writes = std::move(writes)](Outcome& outcome) {
            // Filled by changeLighting; the answer takes the chosen profile's parameters from it,
            // so the profile must be 0-2, as keyboardProfile ensures.
            device::LightingState state;
            const lighting::ChangeOutcome change = lighting::changeLighting(commands, profile, writes, state);
            if (change.result != lighting::ChangeOutcome::Result::Done) {
                outcome.error = errorOf(change.result);
                outcome.text = QString::fromStdString(change.message);
                return;
            }
            outcome.values = {lightingMap(device::LightingRecord(state.params[std::size_t(profile)]))};
        },
        [&panel = m_parts.window.lightingPanel(), profile, writing](Outcome& outcome) {
            // The panel shows what the keyboard now holds.
            if (writing && !outcome.error && panel.model().profile() == profile)
                panel.reload();
        });
}

void SessionService::getLighting(const QDBusMessage& message, const QDBusConnection& connection)
{
    QString error;
    const auto profile = keyboardProfile(message.arguments().value(0), error);
    if (!profile) {
        sendError(connection, message, kErrorInvalidArgument, error);
        return;
    }
    // An empty write list makes runLighting only read the profile's lighting.
    runLighting(message, connection, *profile, {});
}

void SessionService::setLighting(const QDBusMessage& message, const QDBusConnection& connection)
{
    QString error;
    const auto profile = keyboardProfile(message.arguments().value(0), error);
    lighting::LightingFields fields;
    std::string range;
    std::optional<lighting::LightingSession> writes;
    // readFields runs only for a valid profile; otherwise error already holds the profile message.
    if (profile && readFields(qdbus_cast<QVariantMap>(message.arguments().value(1)), fields, error)) {
        // error is replaced by fieldWrites' range text either way, but it is sent only when no
        // session came back.
        writes = lighting::fieldWrites(*profile, fields, range);
        error = QString::fromStdString(range);
    }
    // Reached by a bad profile, a bad field or a refusal from fieldWrites, each of which leaves
    // its own text in error.
    if (!writes) {
        sendError(connection, message, kErrorInvalidArgument, error);
        return;
    }
    runLighting(message, connection, *profile, std::move(*writes));
}

void SessionService::editKeyMask(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QVariantList arguments = message.arguments();
    QString error;
    const auto profile = keyboardProfile(arguments.value(0), error);
    // Slot and fill are checked only when the profile is valid, so a bad profile reports just
    // that.
    const uint slot = arguments.value(1).toUInt();
    const QString fill = arguments.value(2).toString();
    lighting::MaskEdit edit;
    // Any unknown fill text maps to Keep here; the check below tells it apart from a real keep.
    edit.fill = fill == QLatin1String("all")    ? lighting::MaskEdit::Fill::All
                : fill == QLatin1String("none") ? lighting::MaskEdit::Fill::None
                                                : lighting::MaskEdit::Fill::Keep;
    if (profile && slot > 9)
        error = QStringLiteral("slot %1 does not exist (0-9)").arg(slot);
    else if (profile && fill != QLatin1String("keep") && edit.fill == lighting::MaskEdit::Fill::Keep)
        error = QStringLiteral("fill '%1' is none of keep, all, none").arg(fill);
    // LEDs from the first list are marked true and those from the second false; the lists are
    // walked only while no error is set, and the first unknown name stops them.
    for (int list = 0; list < 2 && error.isEmpty(); ++list)
        for (const QString& name : arguments.value(3 + list).toStringList()) {
            // One name can stand for several LEDs; an empty answer means it names no key.
            const auto leds = lighting::ledsOfKeyName(name.toStdString(), m_parts.keyName);
            if (leds.empty()) {
                error = QStringLiteral(
                            "'%1' is no key (use the English key names, e.g. A, Space, Left Shift, Fn)")
                            .arg(name);
                break;
            }
            for (model::LedIndex led : leds)
                edit.changes.emplace_back(led, list == 0);
        }
    if (!error.isEmpty()) {
        sendError(connection, message, kErrorInvalidArgument, error);
        return;
    }
    // The names are looked up here, on the UI thread, where the texts live.
    auto mask = std::make_shared<device::KeyMask>();
    runJob(
        m_parts.window.jobs(), message, connection,
        [&commands = m_parts.commands, profile = *profile, slot = int(slot), edit, mask](Outcome& outcome) {
            const lighting::ChangeOutcome change =
                lighting::changeKeyMask(commands, profile, slot, edit, *mask);
            if (change.result != lighting::ChangeOutcome::Result::Done) {
                outcome.error = errorOf(change.result);
                outcome.text = QString::fromStdString(change.message);
            }
        },
        [&panel = m_parts.window.lightingPanel(), keyName = m_parts.keyName, profile = *profile,
         mask](Outcome& outcome) {
            // On error no values are set and the panel is left as it was.
            if (outcome.error)
                return;
            QStringList lit;
            for (const std::string& name : lighting::litKeyNames(*mask, keyName))
                lit.push_back(QString::fromStdString(name));
            outcome.values = {lit};
            // The panel reloads only when it shows the profile just changed.
            if (panel.model().profile() == profile)
                panel.reload();
        });
}

void SessionService::setReportRate(const QDBusMessage& message, const QDBusConnection& connection)
{
    const uint rate = message.arguments().value(0).toUInt();
    // The rate is capped at 100000 before the int conversion, so a huge uint cannot wrap to a
    // negative int; only the four listed rates give a choice.
    const auto choice = lighting::reportRateChoiceOf(int(std::min(rate, 100000u)));
    if (!choice) {
        sendError(connection, message, kErrorInvalidArgument,
                  QStringLiteral("%1 Hz is no report rate (1000, 500, 250 or 125)").arg(rate));
        return;
    }
    // The lighting panel is the report rate's one writer; its write is queued
    // before the answer, which goes once it has been sent.
    m_parts.window.lightingPanel().setReportRate(*choice);
    // The empty work gives the caller an answer ordered behind the panel's queued write, or Busy
    // if the queue drops the job.
    runJob(m_parts.window.jobs(), message, connection, [](Outcome&) {});
}

// The namer keeps a reference to texts, so texts must outlive every use of it; each key's name is
// looked up in the Text section at index 0.
lighting::KeyNamer englishKeyNames(presentation::LanguageTexts& texts)
{
    return [&texts](model::KeyId key) {
        return model::keyText(key, [&texts](std::string_view textKey) {
            return texts.text(presentation::TextSection::Text, textKey, 0);
        });
    };
}

} // namespace tesmarin::dbus
