// The Manager's members of the profile that follows the application in
// front: the focus the desktop's integration pushes, what the program sees,
// and the rules (org.tesmarin.Tesmarin1.xml documents each).

#include "autoswitch/pushedfocus.h"
#include "dbus/sessionnames.h"
#include "dbus/sessionreplies.h"
#include "dbus/sessionservice.h"
#include "ui/main/tesmarindlg.h"
#include "ui/profiles/autoswitch.h"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace tesmarin::dbus {

// A rule on the bus: (application, title, profile).
struct BusRule
{
    QString application;
    QString title;
    // Unsigned, to match the u in the (ssu) structure the operators write.
    uint profile = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const BusRule& rule)
{
    // The field order here and in operator>> must stay the same, or rules read back from the bus
    // come out with their strings swapped.
    argument.beginStructure();
    argument << rule.application << rule.title << rule.profile;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusRule& rule)
{
    argument.beginStructure();
    argument >> rule.application >> rule.title >> rule.profile;
    argument.endStructure();
    return argument;
}

} // namespace tesmarin::dbus

// Lets BusRule be held in a QVariant, which QVariant::fromValue needs for the Rules property.
Q_DECLARE_METATYPE(tesmarin::dbus::BusRule)

namespace tesmarin::dbus {

namespace {

using autoswitch::EngineState;
using autoswitch::SwitchReason;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

QVariantMap windowMap(const autoswitch::FocusedWindow& window)
{
    // These keys are the names clients read from FocusedWindow, so renaming one changes the bus
    // interface.
    return {{QStringLiteral("seen"), window.seen},
            {QStringLiteral("app_id"), text(window.appId)},
            {QStringLiteral("wm_class"), text(window.wmClass)},
            {QStringLiteral("wm_instance"), text(window.wmInstance)},
            {QStringLiteral("title"), text(window.title)},
            {QStringLiteral("pid"), qint64(window.pid)}};
}

QVariantMap reasonMap(const std::optional<SwitchReason>& reason)
{
    // No reason gives an empty map rather than a missing entry, so LastSwitch and PendingSwitch
    // are always present in the properties.
    if (!reason)
        return {};
    return {{QStringLiteral("profile"), uint(reason->profile)},
            {QStringLiteral("rule"), uint(reason->rule + 1)}, // the default (-1) is 0
            {QStringLiteral("application"), text(reason->application)},
            {QStringLiteral("rule_application"), text(reason->byRule.application)},
            {QStringLiteral("rule_title"), text(reason->byRule.title)}};
}

QString stateName(EngineState state)
{
    // Following breaks out to the return below, so any value other than the two named ones also
    // ends as following.
    switch (state) {
    case EngineState::Off:
        return QStringLiteral("off");
    case EngineState::WaitingForEdits:
        return QStringLiteral("waiting-for-edits");
    case EngineState::Following:
        break;
    }
    return QStringLiteral("following");
}

// A position as the user numbers rules (1..) as an index; past the list for 0.
std::size_t indexOf(const QVariant& position)
{
    const uint number = position.toUInt();
    // Example: 1 gives index 0 and 3 gives 2; 0 gives size_t(-1), which can never name an existing
    // rule.
    return number == 0 ? std::size_t(-1) : std::size_t(number - 1);
}

// A profile argument 0-3 (the rules' checks say which of them fit); a larger
// one is refused here, before it could wrap round as an int.
std::optional<int> profileArgument(const QDBusMessage& message, const QDBusConnection& connection, int index)
{
    // A missing argument reads as 0 through value() and toUInt(); 0 passes here, and which
    // profiles fit is left to the rules' checks.
    const uint profile = message.arguments().value(index).toUInt();
    if (profile <= uint(autoswitch::kLastProfile))
        return int(profile);
    // The error reply is sent here, so on nullopt the caller only returns and must not answer
    // again.
    sendError(connection, message, kErrorInvalidArgument,
              QStringLiteral("profile %1 does not exist: profiles are numbered 1 to 3").arg(profile));
    return std::nullopt;
}

const QStringList kFocusProperties{QStringLiteral("FocusedWindow")};
const QStringList kRuleProperties{QStringLiteral("Rules"), QStringLiteral("DefaultProfile"),
                                  QStringLiteral("AutoSwitch")};
// A rules change announces these state properties as well as the rule properties, through the
// connection in followAutoSwitch.
const QStringList kStateProperties{QStringLiteral("AutoSwitchState"), QStringLiteral("LastSwitch"),
                                   QStringLiteral("PendingSwitch")};

} // namespace

void SessionService::followAutoSwitch()
{
    // BusRule and its list are registered first, before any of the signals connected below can
    // lead to the Rules property being sent.
    qDBusRegisterMetaType<BusRule>();
    qDBusRegisterMetaType<QList<BusRule>>();
    ui::AutoSwitch& autoSwitch = m_parts.window.autoSwitch();
    connect(&autoSwitch, &ui::AutoSwitch::focusChanged, this,
            [this] { managerPropertiesChanged(kFocusProperties); });
    connect(&autoSwitch, &ui::AutoSwitch::rulesChanged, this,
            [this] { managerPropertiesChanged(kRuleProperties + kStateProperties); });
    connect(&autoSwitch, &ui::AutoSwitch::stateChanged, this,
            [this] { managerPropertiesChanged(kStateProperties); });
}

QVariantMap SessionService::autoSwitchProperties() const
{
    const ui::AutoSwitch& autoSwitch = m_parts.window.autoSwitch();
    const autoswitch::RuleSet& rules = autoSwitch.rules();
    QList<BusRule> list;
    // Each rule is copied into a BusRule so that the list goes out as an array of (ssu)
    // structures.
    for (const autoswitch::Rule& rule : rules.rules)
        list.push_back({text(rule.application), text(rule.title), uint(rule.profile)});
    const autoswitch::SwitchEngine& engine = autoSwitch.engine();
    return {{QStringLiteral("FocusBackend"), autoSwitch.backend()},
            {QStringLiteral("FocusFailure"), autoSwitch.failure()},
            {QStringLiteral("FocusedWindow"), windowMap(autoSwitch.focused())},
            {QStringLiteral("Rules"), QVariant::fromValue(list)},
            {QStringLiteral("DefaultProfile"), uint(rules.defaultProfile)},
            {QStringLiteral("AutoSwitch"), rules.enabled},
            {QStringLiteral("AutoSwitchState"), stateName(engine.state())},
            {QStringLiteral("LastSwitch"), reasonMap(engine.lastSwitch())},
            {QStringLiteral("PendingSwitch"), reasonMap(engine.waiting())},
            {QStringLiteral("RulesFile"), QString::fromStdU16String(autoSwitch.rulesFile().u16string())}};
}

bool SessionService::handleAutoSwitch(const QDBusMessage& message, const QDBusConnection& connection)
{
    using Method = void (SessionService::*)(const QDBusMessage&, const QDBusConnection&);
    // Each member maps to the argument signature it needs and its handler; being static, the table
    // is built on the first call only.
    static const QHash<QString, std::pair<QString, Method>> methods = {
        {QStringLiteral("WindowFocus"), {QStringLiteral("sss"), &SessionService::windowFocus}},
        {QStringLiteral("AddRule"), {QStringLiteral("ssu"), &SessionService::addRule}},
        {QStringLiteral("RemoveRule"), {QStringLiteral("u"), &SessionService::removeRule}},
        {QStringLiteral("MoveRule"), {QStringLiteral("uu"), &SessionService::moveRule}},
        {QStringLiteral("SetDefaultProfile"), {QStringLiteral("u"), &SessionService::setDefaultProfile}},
        {QStringLiteral("SetAutoSwitch"), {QStringLiteral("b"), &SessionService::setAutoSwitch}},
    };
    // A call naming no interface is also taken as the Manager's.
    const bool ours =
        message.interface().isEmpty() || message.interface() == QLatin1String(kManagerInterface);
    const auto method = methods.find(message.member());
    // Returning false leaves the message to other handlers: a different interface or a member not
    // in the table.
    if (!ours || method == methods.end())
        return false;
    // When the signature does not match, the handler is not run, yet true is returned, because the
    // member was recognised here.
    if (hasSignature(connection, message, method->first))
        (this->*method->second)(message, connection);
    return true;
}

void SessionService::windowFocus(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QVariantList arguments = message.arguments();
    // Answered first: the desktop's integration never waits for the switch.
    sendReply(connection, message);
    // The three strings are passed to pushedFocus in the order of the sss signature.
    m_parts.window.autoSwitch().pushFocus(autoswitch::pushedFocus(
        arguments.value(0).toString().toStdString(), arguments.value(1).toString().toStdString(),
        arguments.value(2).toString().toStdString()));
}

void SessionService::changeRules(const QDBusMessage& message, const QDBusConnection& connection,
                                 const std::function<std::string(autoswitch::RuleSet&)>& edit,
                                 const QVariantList& reply)
{
    ui::AutoSwitch& autoSwitch = m_parts.window.autoSwitch();
    // A copy is edited, so a refused edit leaves the live rules untouched; only setRules replaces
    // them.
    autoswitch::RuleSet rules = autoSwitch.rules();
    if (const std::string error = edit(rules); !error.empty()) {
        sendError(connection, message, kErrorInvalidArgument, text(error));
        return;
    }
    const autoswitch::SavedRules saved = autoSwitch.setRules(rules);
    // A failed save answers Failed; success answers with the given reply, such as the new rule's
    // number for AddRule.
    if (!saved.saved)
        sendError(connection, message, kErrorFailed, text(saved.error));
    else
        sendReply(connection, message, reply);
}

void SessionService::addRule(const QDBusMessage& message, const QDBusConnection& connection)
{
    const auto profile = profileArgument(message, connection, 2);
    if (!profile)
        return;
    const QVariantList arguments = message.arguments();
    autoswitch::Rule rule{arguments.value(0).toString().toStdString(),
                          arguments.value(1).toString().toStdString(), *profile};
    // Counted before the edit, since the rule is appended at the end: with 2 rules the reply is 3.
    // If the insert is refused, the error is sent instead.
    const uint position = uint(m_parts.window.autoSwitch().rules().rules.size() + 1);
    changeRules(message, connection,
                [&rule](autoswitch::RuleSet& rules) {
                    return autoswitch::insertRule(rules, rule, rules.rules.size());
                },
                {position});
}

void SessionService::removeRule(const QDBusMessage& message, const QDBusConnection& connection)
{
    // The bus gives the user's number from 1; indexOf turns it into an index.
    const std::size_t index = indexOf(message.arguments().value(0));
    changeRules(message, connection,
                [index](autoswitch::RuleSet& rules) { return autoswitch::removeRule(rules, index); });
}

void SessionService::moveRule(const QDBusMessage& message, const QDBusConnection& connection)
{
    const std::size_t from = indexOf(message.arguments().value(0));
    const std::size_t to = indexOf(message.arguments().value(1));
    changeRules(message, connection,
                [from, to](autoswitch::RuleSet& rules) { return autoswitch::moveRule(rules, from, to); });
}

void SessionService::setDefaultProfile(const QDBusMessage& message, const QDBusConnection& connection)
{
    const auto profile = profileArgument(message, connection, 0);
    if (!profile)
        return;
    // The profile is captured by value, since the optional holding it goes out of scope when this
    // handler returns.
    changeRules(message, connection, [profile = *profile](autoswitch::RuleSet& rules) {
        return autoswitch::setDefaultProfile(rules, profile);
    });
}

void SessionService::setAutoSwitch(const QDBusMessage& message, const QDBusConnection& connection)
{
    // hasSignature has already required the b argument, so the value is there to read.
    const bool on = message.arguments().value(0).toBool();
    // Switching on or off goes through the same copy, save and reply as the rule edits, so the
    // flag is saved along with the rules.
    changeRules(message, connection, [on](autoswitch::RuleSet& rules) {
        rules.enabled = on;
        return std::string();
    });
}

} // namespace tesmarin::dbus
