/*
 * Implements the tool's keyboard client over the session bus. find() checks that a bus and the
 * service are there, connects, and reads the keyboard's properties to decide whether the running
 * program drives the keyboard the tool was asked for. Each later member sends one blocking method
 * call through Bus::call and turns an error reply into a BusResult with resultOf(). Profiles count
 * from 0 in the tool and from 1 on the bus, so each profile sent gets 1 added and the active
 * profile read gets 1 taken away. Out arguments are read from the reply's first argument whatever
 * the reply's type; the returned BusResult tells whether the call succeeded.
 */
#include "buskeyboard.h"
#include "busconnection.h"

#include "dbus/sessionnames.h"
#include "device/lightingrecord.h"
#include "lighting/lightingrules.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace tesmarin::cli {

namespace {

QString pathText(const std::filesystem::path& path)
{
    // Sent absolute and as UTF-16, so the name does not depend on the tool's working folder and
    // non-ASCII names keep their characters.
    return QString::fromStdU16String(std::filesystem::absolute(path).u16string());
}

// The state file as the program names it: absolute, links resolved.
QString stateFileName(const std::string& file)
{
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and keeps the rest. On error the
    // name is only made absolute. find() compares the result with the service's StateFile
    // property.
    const std::filesystem::path path = std::filesystem::weakly_canonical(file, error);
    return QString::fromStdU16String((error ? std::filesystem::absolute(file) : path).u16string());
}

} // namespace

bool sessionBusKnown()
{
    // A set address counts even when it cannot be reached. Otherwise the socket at
    // $XDG_RUNTIME_DIR/bus must exist, so the check itself starts no bus.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void makeApplication()
{
    // QtDBus runs its connections from an application object's thread.
    static int argc = 1;
    static char program[] = "tesmarinctl";
    static char* argv[] = {program, nullptr};
    // Being static, it is made on the first call only and kept until the program ends;
    // QCoreApplication keeps argc and argv, which is why they are static too. When an application
    // object already exists, none is made and the held pointer stays null.
    static const std::unique_ptr<QCoreApplication> application =
        QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
}

BusResult resultOf(const QDBusMessage& reply)
{
    // Only an ErrorMessage counts as failure; every other reply type gives the default result.
    if (reply.type() != QDBusMessage::ErrorMessage)
        return {};
    using Error = BusResult::Error;
    const QString error = reply.errorName();
    // Known error names map to their kinds. Any other name, such as the bus's own timeout error,
    // becomes Failed, and the message text is kept.
    const Error kind = error == name(dbus::kErrorInvalidArgument) ? Error::InvalidArgument
                       : error == name(dbus::kErrorNoKeyboard)    ? Error::NoKeyboard
                       : error == name(dbus::kErrorBusy)          ? Error::Busy
                                                                  : Error::Failed;
    return {kind, reply.errorMessage().toStdString()};
}

struct BusKeyboard::Bus
{
    // Built with an empty name, so it is only a placeholder until find() assigns the session bus.
    QDBusConnection connection{QString()};

    QDBusMessage call(const char* member, const QVariantList& arguments,
                      const char* interface = dbus::kKeyboardInterface)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            name(dbus::kServiceName), name(dbus::kKeyboardPath), name(interface), name(member));
        message.setArguments(arguments);
        // Blocks until a reply arrives or dbus::kCallTimeoutMs passes. Every call goes to the same
        // service and object path; only the interface and member change.
        return connection.call(message, QDBus::Block, dbus::kCallTimeoutMs);
    }

    std::optional<QVariantMap> properties()
    {
        // Reads all properties of the keyboard interface in one call. Any reply other than a
        // normal one gives none, which find() reports as NoKeyboard.
        const QDBusMessage reply =
            call("GetAll", {name(dbus::kKeyboardInterface)}, dbus::kPropertiesInterface);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }
};

BusKeyboard::BusKeyboard() : m_bus(std::make_unique<Bus>()) {}
BusKeyboard::~BusKeyboard() = default;

std::unique_ptr<BusKeyboard> BusKeyboard::find(const device::DeviceOptions& options, Presence& presence)
{
    // Set first, so every early return reports NotRunning.
    presence = Presence::NotRunning;
    if (!sessionBusKnown())
        return nullptr;
    makeApplication();
    std::unique_ptr<BusKeyboard> keyboard(new BusKeyboard);
    QDBusConnection& connection = keyboard->m_bus->connection;
    connection = QDBusConnection::sessionBus();
    if (!connection.isConnected() || !connection.interface()->isServiceRegistered(name(dbus::kServiceName)))
        return nullptr;
    const auto properties = keyboard->m_bus->properties();
    // The service is there but answers no properties. The connected client is still returned, so
    // the caller can tell this case apart from a missing service.
    if (!properties) {
        presence = Presence::NoKeyboard;
        return keyboard;
    }
    const bool emulated = properties->value(QStringLiteral("Emulated")).toBool();
    const bool wantEmulated = options.library == device::HidLibraryKind::Emulated;
    // Both sides must be emulated, or both real; for real keyboards that is enough. Emulated ones
    // must also name the same state file, so an empty state file in the options never matches. For
    // example, emulated with "s.json" where StateFile equals stateFileName("s.json") gives
    // SameKeyboard, and a service with a real keyboard gives Other.
    const bool same = emulated == wantEmulated &&
                      (!emulated || (!options.stateFile.empty() &&
                                     properties->value(QStringLiteral("StateFile")).toString() ==
                                         stateFileName(options.stateFile)));
    presence = same ? Presence::SameKeyboard : Presence::Other;
    return keyboard;
}

std::optional<BusStatus> BusKeyboard::status()
{
    const auto properties = m_bus->properties();
    if (!properties)
        return std::nullopt;
    BusStatus status;
    // ActiveProfile 2 on the bus becomes 1 here; a missing value reads as 0 and becomes -1.
    status.activeProfile = int(properties->value(QStringLiteral("ActiveProfile")).toUInt()) - 1;
    status.macroCapacity = properties->value(QStringLiteral("MacroCapacity")).toUInt();
    for (uint mode : qdbus_cast<QList<uint>>(properties->value(QStringLiteral("Modes"))))
        status.modes.push_back(int(mode));
    return status;
}

BusResult BusKeyboard::switchProfile(int profile)
{
    return resultOf(m_bus->call("SwitchProfile", {uint(profile + 1)}));
}

BusResult BusKeyboard::backup(const std::filesystem::path& file, std::size_t& macros)
{
    const QDBusMessage reply = m_bus->call("Backup", {pathText(file)});
    // Read before the error check; the returned result tells the caller whether macros holds a
    // count.
    macros = reply.arguments().value(0).toUInt();
    return resultOf(reply);
}

BusResult BusKeyboard::restore(const std::filesystem::path& file, std::filesystem::path& kept)
{
    const QDBusMessage reply = m_bus->call("Restore", {pathText(file)});
    kept = std::filesystem::path(reply.arguments().value(0).toString().toStdU16String());
    return resultOf(reply);
}

BusResult BusKeyboard::lighting(int profile, const lighting::LightingFields& fields,
                                device::ProfileParams& record)
{
    QDBusMessage reply;
    // With no fields given, the call only reads the profile's lighting. Otherwise only the fields
    // that are set go into the map.
    if (fields.empty()) {
        reply = m_bus->call("GetLighting", {uint(profile + 1)});
    } else {
        QVariantMap map;
        const auto put = [&map](const char* key, const std::optional<int>& value) {
            if (value)
                map.insert(name(key), uint(*value));
        };
        put("mode", fields.mode);
        put("brightness", fields.brightness);
        put("speed", fields.speed);
        put("user_slot", fields.userSlot);
        if (fields.direction)
            map.insert(QStringLiteral("direction"), name(lighting::directionName(*fields.direction)));
        if (!fields.colours.empty()) {
            // Colours go as a D-Bus map from number to hex text, built by hand with QDBusArgument
            // so that the key type is uint and the value type is string.
            QDBusArgument colours;
            colours.beginMap(QMetaType::fromType<uint>(), QMetaType::fromType<QString>());
            for (const auto& [number, colour] : fields.colours) {
                colours.beginMapEntry();
                colours << uint(number) << QString::fromStdString(lighting::hexColour(colour));
                colours.endMapEntry();
            }
            colours.endMap();
            map.insert(QStringLiteral("colours"), QVariant::fromValue(colours));
        }
        reply = m_bus->call("SetLighting", {uint(profile + 1), map});
    }
    // Both calls are read the same way. The reply's lighting fields are written into the bytes of
    // the record passed in, through LightingRecord, and bytes that have no field keep their
    // values.
    const QVariantMap shown = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    device::LightingRecord lit(record);
    using device::LightingRecord;
    lit.setByte(LightingRecord::kModeOffset, std::uint8_t(shown.value(QStringLiteral("mode")).toUInt()));
    lit.setByte(LightingRecord::kBrightnessOffset,
                std::uint8_t(shown.value(QStringLiteral("brightness")).toUInt()));
    lit.setByte(LightingRecord::kSpeedOffset, std::uint8_t(shown.value(QStringLiteral("speed")).toUInt()));
    lit.setByte(LightingRecord::kUserSlotOffset,
                std::uint8_t(shown.value(QStringLiteral("user_slot")).toUInt()));
    // Any direction text other than "first" is taken as the second direction.
    lit.setByte(LightingRecord::kDirectionOffset,
                shown.value(QStringLiteral("direction")).toString() == QLatin1String("first")
                    ? lighting::kFirstDirection
                    : lighting::kSecondDirection);
    const QStringList colours = shown.value(QStringLiteral("colours")).toStringList();
    // At most kColourCount colours are taken, in order. A text that parseHexColour refuses leaves
    // that colour's three bytes as they were.
    for (int c = 0; c < colours.size() && c < int(LightingRecord::kColourCount); ++c)
        if (const auto colour = lighting::parseHexColour(colours[c].toStdString())) {
            const std::size_t at = LightingRecord::kColourOffsets[std::size_t(c)];
            lit.setByte(at, colour->red);
            lit.setByte(at + 1, colour->green);
            lit.setByte(at + 2, colour->blue);
        }
    // The record is replaced even when the reply is an error; the returned result says which it
    // was.
    record = lit.bytes();
    return resultOf(reply);
}

BusResult BusKeyboard::editKeyMask(int profile, int slot, lighting::MaskEdit::Fill fill,
                                   const std::vector<std::string>& light,
                                   const std::vector<std::string>& darken, std::vector<std::string>& lit)
{
    const auto names = [](const std::vector<std::string>& list) {
        QStringList texts;
        for (const std::string& text : list)
            texts.push_back(QString::fromStdString(text));
        return texts;
    };
    // Any fill other than All or None is sent as "keep".
    const QString fillName = fill == lighting::MaskEdit::Fill::All    ? QStringLiteral("all")
                             : fill == lighting::MaskEdit::Fill::None ? QStringLiteral("none")
                                                                      : QStringLiteral("keep");
    const QDBusMessage reply =
        m_bus->call("EditKeyMask", {uint(profile + 1), uint(slot), fillName, names(light), names(darken)});
    // Cleared first, so lit holds only the keys from this reply.
    lit.clear();
    for (const QString& key : reply.arguments().value(0).toStringList())
        lit.push_back(key.toStdString());
    return resultOf(reply);
}

} // namespace tesmarin::cli
