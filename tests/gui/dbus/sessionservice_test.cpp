// The session interface on a private session bus (the tests run under
// dbus-run-session): the program's window as the program builds it, against
// the emulated keyboard, served on the bus and called through it. Every
// method is read back from the emulated keyboard's memory; properties and
// their changes are compared with what the window shows.

#include "buildpaths.h"
#include "dbus/sessionnames.h"
#include "dbus/sessionservice.h"
#include "device/lightingrecord.h"
#include "device/presence.h"
#include "gui/emulatedprogram.h"
#include "gui/languagefile.h"
#include "model/keybuttons.h"
#include "storage/profilefile.h"
#include "ui/common/controlids.h"
#include "ui/keys/keygrid.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tesmarin;
using namespace tesmarin::ui::test;
using emulator::MemoryArea;

namespace {

// Used both as the D-Bus call timeout and as the limit for waiting on a reply or a tool to finish.
constexpr int kCallMs = 20000;
constexpr int kKeyA = 0x01E; // catalogue row of A

// The dbus:: names are plain C strings, converted here as Latin-1.
QString name(const char* text)
{
    return QString::fromLatin1(text);
}

using InterfaceMap = QMap<QString, QVariantMap>;

// Signals of the service as the bus delivers them.
class SignalLog final : public QObject
{
    Q_OBJECT

public:
    // One PropertiesChanged signal. path stays empty because the keyboard path and the root path
    // feed the same slot, so the log cannot tell them apart.
    struct Change
    {
        QString path;
        QVariantMap properties;
    };
    std::vector<Change> changes;
    QStringList added, removed;
    // Replaced on each InterfacesAdded, keeping only the keyboard interface's entry from the
    // signal's interface map.
    QVariantMap addedProperties; // of the keyboard interface, as last added

    // How many changes from the index on carry the property.
    long long told(const QString& property, std::size_t from) const
    {
        // Counts only the entries from index from onwards: with 7 changes and from 5, only the
        // last two are looked at.
        return std::count_if(changes.begin() + std::ptrdiff_t(from), changes.end(),
                             [&](const Change& change) { return change.properties.contains(property); });
    }

    QVariant lastValue(const QString& property) const
    {
        // Newest first, so the value returned is the last one told. A property never told gives an
        // invalid QVariant.
        for (auto it = changes.rbegin(); it != changes.rend(); ++it)
            if (it->properties.contains(property))
                return it->properties.value(property);
        return {};
    }

public slots:
    void propertiesChanged(const QString&, const QVariantMap& properties, const QStringList&)
    {
        changes.push_back({QString(), properties});
    }
    void interfacesAdded(const QDBusMessage& message)
    {
        // The signal's first argument is the object path and its second maps each interface to its
        // properties.
        added.push_back(objectOf(message));
        addedProperties = qdbus_cast<InterfaceMap>(message.arguments().value(1))
                              .value(QString::fromLatin1(dbus::kKeyboardInterface));
    }
    void interfacesRemoved(const QDBusMessage& message) { removed.push_back(objectOf(message)); }

private:
    static QString objectOf(const QDBusMessage& message)
    {
        return message.arguments().value(0).value<QDBusObjectPath>().path();
    }
};

class SessionInterface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // InterfaceMap has to be known to QtDBus before interfacesAdded can qdbus_cast the
        // signal's second argument.
        qDBusRegisterMetaType<InterfaceMap>();
        ASSERT_TRUE(bus().isConnected()) << "no session bus: run the test under dbus-run-session";
        // The program starts hidden, and the test waits until the keyboard is present and no job
        // is running, so the service is made on a settled window.
        ASSERT_TRUE(m_program.start(true));
        m_window = &m_program.window();
        ASSERT_TRUE(waitUntil([this] {
            return m_window->isInitDone() && keyboardPresent(*m_window) && !m_window->jobs().isRunning();
        }));
        // The state file and the version given here come back as the StateFile and Version
        // properties; the folder lambda returns the documents folder, where the rules file is
        // expected to be.
        m_service = std::make_unique<dbus::SessionService>(dbus::ServiceParts{
            *m_window, m_program.link.commands(), m_program.program->defaults(), m_program.images,
            [folder = std::filesystem::path(m_program.documents.path().toStdString())] { return folder; },
            true, QStringLiteral("/state/keyboard.json"), QStringLiteral("9.8.7"),
            dbus::englishKeyNames(*m_program.texts)});
        // publish answers an empty string when it succeeds; any text is the reason it failed.
        ASSERT_EQ(m_service->publish(bus()), QString());
        const QString service = name(dbus::kServiceName);
        // PropertiesChanged from both the keyboard object and the root object goes to one slot,
        // and the root's InterfacesAdded and InterfacesRemoved go to their own slots.
        client().connect(service, name(dbus::kKeyboardPath), name(dbus::kPropertiesInterface),
                         QStringLiteral("PropertiesChanged"), &m_signals,
                         SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        client().connect(service, name(dbus::kRootPath), name(dbus::kPropertiesInterface),
                         QStringLiteral("PropertiesChanged"), &m_signals,
                         SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        client().connect(service, name(dbus::kRootPath), name(dbus::kObjectManagerInterface),
                         QStringLiteral("InterfacesAdded"), &m_signals, SLOT(interfacesAdded(QDBusMessage)));
        client().connect(service, name(dbus::kRootPath), name(dbus::kObjectManagerInterface),
                         QStringLiteral("InterfacesRemoved"), &m_signals,
                         SLOT(interfacesRemoved(QDBusMessage)));
    }

    // The service was handed the window, so it is destroyed in TearDown, before the fixture's
    // program.
    void TearDown() override { m_service.reset(); }

    // The service's connection; the test calls and listens through one of its
    // own, as another program would (QtDBus answers calls to a name of its
    // own connection inside the process, where answers cannot wait).
    static QDBusConnection bus() { return QDBusConnection::sessionBus(); }
    static QDBusConnection client()
    {
        // connectToBus hands back the existing connection when one with this name is already open,
        // so every call and every signal subscription uses the same client connection.
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test client"));
    }

    // Calls the service through the bus and waits, serving it meanwhile.
    QDBusMessage call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {})
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(name(dbus::kServiceName), path, interface, member);
        message.setArguments(arguments);
        // The call is made asynchronously so this thread is free to serve the service while it
        // waits; the EXPECT names the member if no reply comes within kCallMs.
        QDBusPendingCall pending = client().asyncCall(message, kCallMs);
        EXPECT_TRUE(waitUntil([&pending] { return pending.isFinished(); }, kCallMs)) << qPrintable(member);
        return pending.reply();
    }
    QDBusMessage keyboard(const QString& member, const QVariantList& arguments = {})
    {
        return call(name(dbus::kKeyboardPath), name(dbus::kKeyboardInterface), member, arguments);
    }
    QDBusMessage manager(const char* member, const QVariantList& arguments = {})
    {
        return call(name(dbus::kRootPath), name(dbus::kManagerInterface), name(member), arguments);
    }
    QVariant managerProperty(const char* property)
    {
        const QDBusMessage reply =
            call(name(dbus::kRootPath), name(dbus::kPropertiesInterface), QStringLiteral("Get"),
                 {name(dbus::kManagerInterface), name(property)});
        // Get answers a QDBusVariant, so the value is unwrapped twice: once from the reply's
        // argument and once from the QDBusVariant.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // The focus as the desktop's integration pushes it.
    void pushFocus(const char* appId, const char* wmClass, const char* title = "")
    {
        // The window focus is pushed as app id, window class and title; a reply that is not
        // ReplyMessage fails the test with its error text.
        const QDBusMessage reply = manager("WindowFocus", {name(appId), name(wmClass), name(title)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    }
    QVariant property(const char* property)
    {
        const QDBusMessage reply =
            call(name(dbus::kKeyboardPath), name(dbus::kPropertiesInterface), QStringLiteral("Get"),
                 {name(dbus::kKeyboardInterface), name(property)});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Runs a program on the bus while serving it; its standard output.
    QString runTool(const QString& program, const QStringList& arguments)
    {
        // The tool runs asynchronously so the service can answer it while the test waits; only its
        // standard output is returned.
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(waitUntil([&process] { return process.state() == QProcess::NotRunning; }, kCallMs));
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    std::vector<std::uint8_t> area(MemoryArea which) const { return m_program.keyboard.area(which); }
    int keyboardProfile() const { return area(MemoryArea::Settings)[device::kActiveProfileOffset]; }
    std::uint8_t paramByte(int profile, std::size_t offset) const
    {
        // Profiles are 0-based here: profile 1's byte at offset x is at kProfileParamsSize + x.
        return area(MemoryArea::Params)[device::kProfileParamsSize * std::size_t(profile) + offset];
    }
    bool profileButtonSelected(int profile) const
    {
        return m_window->button(ui::control::kProfile1 + profile)->isSelected();
    }
    // Waits until the last change of the property the bus delivered has this value.
    bool changedTo(const QString& property, const QVariant& value)
    {
        // Only the newest delivered value counts, so a property that passes through the value and
        // moves on does not satisfy it.
        return waitUntil([&] { return m_signals.lastValue(property) == value; });
    }

    EmulatedProgram m_program;
    ui::CTesmarinDlg* m_window = nullptr;
    std::unique_ptr<dbus::SessionService> m_service;
    SignalLog m_signals;
};

// --- Introspection ---------------------------------------------------------------

// Every member the document names, as "Interface.Member" and "Member(arg,...)".
QStringList documentedMembers(const QString& interface)
{
    // Each method, property and signal in the interface's XML becomes "Name(arg,...)", with arg
    // names collected until its end tag: a method Backup with args file and macros gives
    // "Backup(file,macros)", and a property gives "Name()".
    QStringList members;
    QXmlStreamReader xml(dbus::interfaceElement(interface));
    QString member;
    QStringList arguments;
    while (!xml.atEnd()) {
        xml.readNext();
        const QString element = xml.name().toString();
        if (xml.isStartElement() &&
            (element == QLatin1String("method") || element == QLatin1String("property") ||
             element == QLatin1String("signal"))) {
            member = xml.attributes().value(QLatin1String("name")).toString();
            arguments.clear();
        } else if (xml.isStartElement() && element == QLatin1String("arg")) {
            arguments.push_back(xml.attributes().value(QLatin1String("name")).toString());
        } else if (xml.isEndElement() && !member.isEmpty() &&
                   (element == QLatin1String("method") || element == QLatin1String("property") ||
                    element == QLatin1String("signal"))) {
            members.push_back(member + QLatin1Char('(') + arguments.join(QLatin1Char(',')) +
                              QLatin1Char(')'));
            member.clear();
        }
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    return members;
}

TEST_F(SessionInterface, TheDocumentedInterfaceIsWhatTheBusShows)
{
    // gdbus introspects every object under the root, so the keyboard object's interfaces appear in
    // the same text.
    const QString shown =
        runTool(QStringLiteral("gdbus"),
                {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                 name(dbus::kServiceName), QStringLiteral("--object-path"), name(dbus::kRootPath),
                 QStringLiteral("--recurse")});
    for (const char* interface :
         {dbus::kManagerInterface, dbus::kKeyboardInterface, dbus::kObjectManagerInterface}) {
        // Each interface has to appear as gdbus writes its header, and the document has to name at
        // least one member of it.
        EXPECT_TRUE(shown.contains(QStringLiteral("interface %1 {").arg(name(interface)))) << interface;
        const QStringList members = documentedMembers(name(interface));
        EXPECT_FALSE(members.isEmpty()) << interface;
        for (const QString& member : members) {
            // gdbus shows "Backup(in  s file,\n out u macros);": the member's name and each argument's.
            const QString memberName = member.section(QLatin1Char('('), 0, 0);
            EXPECT_TRUE(shown.contains(memberName)) << qPrintable(member);
            // The argument names follow the '(', with the ')' cut off; SkipEmptyParts makes
            // "Name()" give no arguments.
            for (const QString& argument :
                 member.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                EXPECT_TRUE(shown.contains(QLatin1Char(' ') + argument)) << qPrintable(member);
        }
    }
    // Documented where it is shown: units and ranges travel with it.
    EXPECT_TRUE(shown.contains(QStringLiteral("reports per second (Hz)")));
    // The keyboard object has to appear as a node under the root.
    EXPECT_TRUE(shown.contains(QStringLiteral("node /org/tesmarin/Tesmarin1/Keyboard0")));
}

TEST_F(SessionInterface, EveryDocumentedKeyboardMemberIsServed)
{
    // A method the document names but the service lacks answers UnknownMethod.
    for (const QString& member : documentedMembers(name(dbus::kKeyboardInterface))) {
        const QString memberName = member.section(QLatin1Char('('), 0, 0);
        // A capitalised name with no arguments that the service lists as a keyboard property is a
        // property, not a method, so it is not called.
        if (memberName.front().isUpper() && member.endsWith(QLatin1String("()")) &&
            m_service->keyboardProperties().contains(memberName))
            continue; // a property
        // Every remaining member is called with no arguments; InvalidArgs instead of UnknownMethod
        // shows the service knows the name and rejects only the argument list.
        const QDBusMessage reply = keyboard(memberName);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))
            << qPrintable(member);
    }
    // The other way round: every property the service serves has to be in the document.
    for (const QString& property : m_service->keyboardProperties().keys())
        EXPECT_TRUE(
            documentedMembers(name(dbus::kKeyboardInterface)).contains(property + QStringLiteral("()")))
            << qPrintable(property);
}

// --- Properties --------------------------------------------------------------------

TEST_F(SessionInterface, PropertiesAreTheOwnersValues)
{
    const QDBusMessage all = call(name(dbus::kKeyboardPath), name(dbus::kPropertiesInterface),
                                  QStringLiteral("GetAll"), {name(dbus::kKeyboardInterface)});
    const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().value(0));
    // ActiveProfile is 1-based while the window's profile is 0-based, hence the + 1.
    EXPECT_EQ(properties.value(QStringLiteral("ActiveProfile")).toUInt(),
              uint(m_window->activeProfile().profile() + 1));
    EXPECT_EQ(properties.value(QStringLiteral("Emulated")).toBool(), true);
    EXPECT_EQ(properties.value(QStringLiteral("StateFile")).toString(),
              QStringLiteral("/state/keyboard.json"));
    EXPECT_EQ(properties.value(QStringLiteral("MacroCapacity")).toUInt(), 8192u);
    EXPECT_EQ(properties.value(QStringLiteral("Bank")).toString(), QStringLiteral("A"));
    EXPECT_EQ(properties.value(QStringLiteral("ReportRate")).toUInt(), 1000u);
    const QList<uint> modes = qdbus_cast<QList<uint>>(properties.value(QStringLiteral("Modes")));
    // The mode list has 29 entries, and 254 has to be among them.
    EXPECT_EQ(modes.size(), 29);
    EXPECT_TRUE(modes.contains(254u));

    const QDBusMessage version =
        call(name(dbus::kRootPath), name(dbus::kPropertiesInterface), QStringLiteral("Get"),
             {name(dbus::kManagerInterface), QStringLiteral("Version")});
    EXPECT_EQ(version.arguments().value(0).value<QDBusVariant>().variant().toString(),
              QStringLiteral("9.8.7"));
    // Set on ActiveProfile has to fail as read-only; profiles are switched through SwitchProfile.
    const QDBusMessage set =
        call(name(dbus::kKeyboardPath), name(dbus::kPropertiesInterface), QStringLiteral("Set"),
             {name(dbus::kKeyboardInterface), QStringLiteral("ActiveProfile"),
              QVariant::fromValue(QDBusVariant(2u))});
    EXPECT_EQ(set.errorName(), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
}

// --- Methods, read back from the keyboard's memory --------------------------------

TEST_F(SessionInterface, SwitchProfileMovesTheKeyboardTheWindowAndSignalsOnce)
{
    const std::size_t before = m_signals.changes.size();
    // The bus profile 3 is index 2 on the keyboard and in the window's buttons.
    const QDBusMessage reply = keyboard(QStringLiteral("SwitchProfile"), {3u});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_EQ(keyboardProfile(), 2);
    EXPECT_TRUE(profileButtonSelected(2));
    EXPECT_FALSE(profileButtonSelected(0));
    EXPECT_TRUE(changedTo(QStringLiteral("ActiveProfile"), 3u));
    EXPECT_EQ(property("ActiveProfile").toUInt(), 3u);
    // The read's answer came after every signal the switch sent.
    QCoreApplication::processEvents();
    // Between the switch and the read exactly one ActiveProfile change is told, even though both
    // the keyboard and the window moved.
    EXPECT_EQ(m_signals.told(QStringLiteral("ActiveProfile"), before), 1);

    // The profile the keyboard already has changes nothing to tell.
    const std::size_t again = m_signals.changes.size();
    // Switching to the profile already active still answers with a reply, but tells no change.
    EXPECT_EQ(keyboard(QStringLiteral("SwitchProfile"), {3u}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(property("ActiveProfile").toUInt(), 3u);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_signals.told(QStringLiteral("ActiveProfile"), again), 0);
}

TEST_F(SessionInterface, ASwitchWithUnappliedChangesAsksInTheWindowFirst)
{
    {
        std::lock_guard lock(m_program.images.imageLock());
        *m_program.images.editImage().recordAt(0, kKeyA) = {model::AssignmentKind::Function, 0, 1, {}};
    }
    m_window->syncView().setChanged(true);
    // The answer no drops the edit, so the switch to bus profile 2 goes ahead and leaves nothing
    // unapplied.
    m_program.prompter.answers = {false}; // No: the changes go, the switch is made
    const QDBusMessage reply = keyboard(QStringLiteral("SwitchProfile"), {2u});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    ASSERT_FALSE(m_program.prompter.prompts.empty());
    EXPECT_EQ(m_program.prompter.prompts.back().text, languageFileText("PROFILE_SELECT_PROMPT"));
    // Bus profile 2 is keyboard index 1.
    EXPECT_EQ(keyboardProfile(), 1);
    EXPECT_FALSE(m_window->syncView().isChanged());
}

TEST_F(SessionInterface, RestoreSendsTheFileAndBackupReadsTheKeyboardBack)
{
    QTemporaryDir folder;
    const std::filesystem::path restored = folder.filePath(QStringLiteral("in.tsm")).toStdString();
    const std::filesystem::path saved = folder.filePath(QStringLiteral("out.tsm")).toStdString();
    {
        model::ProfileImage image;
        image.createDefaultImage();
        *image.recordAt(1, kKeyA) = {model::AssignmentKind::Function, 0, 1, {}};
        // writeProfileFile answers 1 when the file is written; the file differs from the defaults
        // only in profile 1's kKeyA record.
        ASSERT_EQ(storage::writeProfileFile(restored, image), 1);
    }
    const auto before = area(MemoryArea::KeyMap1);
    const QDBusMessage restore =
        keyboard(QStringLiteral("Restore"), {QString::fromStdString(restored.string())});
    ASSERT_EQ(restore.type(), QDBusMessage::ReplyMessage) << qPrintable(restore.errorMessage());
    EXPECT_NE(area(MemoryArea::KeyMap1), before);
    EXPECT_FALSE(m_window->syncView().isChanged()); // the keyboard took it all
    // What the keyboard held is kept where the answer says.
    const QString kept = restore.arguments().value(0).toString();
    // The answer is either empty or the path of a file that exists.
    EXPECT_TRUE(kept.isEmpty() || QFile::exists(kept)) << qPrintable(kept);

    const QDBusMessage backup = keyboard(QStringLiteral("Backup"), {QString::fromStdString(saved.string())});
    ASSERT_EQ(backup.type(), QDBusMessage::ReplyMessage) << qPrintable(backup.errorMessage());
    // The backup's answer is the number of macros saved, and the restored file held none.
    EXPECT_EQ(backup.arguments().value(0).toUInt(), 0u); // no macros
    model::ProfileImage read;
    ASSERT_EQ(storage::loadProfileFile(saved, read), 1);
    EXPECT_EQ(read.recordAt(1, kKeyA)->kind, model::AssignmentKind::Function);
    // The backup is read back: profile 1 has the restored Function record and profile 0 does not,
    // so the whole keyboard was read and not just the edited profile.
    EXPECT_NE(read.recordAt(0, kKeyA)->kind, model::AssignmentKind::Function);
}

TEST_F(SessionInterface, LightingIsReadAndWrittenInTheKeyboardsRecords)
{
    using device::LightingRecord;
    // Lighting profile 2 is the parameter block of profile index 1, so the read values are
    // compared with paramByte(1, ...).
    const QDBusMessage read = keyboard(QStringLiteral("GetLighting"), {2u});
    ASSERT_EQ(read.type(), QDBusMessage::ReplyMessage) << qPrintable(read.errorMessage());
    const QVariantMap before = qdbus_cast<QVariantMap>(read.arguments().value(0));
    EXPECT_EQ(before.value(QStringLiteral("mode")).toUInt(), paramByte(1, LightingRecord::kModeOffset));
    EXPECT_EQ(before.value(QStringLiteral("brightness")).toUInt(),
              paramByte(1, LightingRecord::kBrightnessOffset));
    // Five colours are always listed for the profile.
    EXPECT_EQ(before.value(QStringLiteral("colours")).toStringList().size(), 5);

    // The colours argument maps a uint index to a colour string, which a QVariantMap with its
    // string keys cannot carry, so the a{us} map is built by hand.
    QDBusArgument colours;
    colours.beginMap(QMetaType::fromType<uint>(), QMetaType::fromType<QString>());
    colours.beginMapEntry();
    colours << 2u << QStringLiteral("#102a3B");
    colours.endMapEntry();
    colours.endMap();
    const QVariantMap fields = {{QStringLiteral("brightness"), 2u},
                                {QStringLiteral("speed"), 3u},
                                {QStringLiteral("direction"), QStringLiteral("first")},
                                {QStringLiteral("colours"), QVariant::fromValue(colours)}};
    const QDBusMessage write = keyboard(QStringLiteral("SetLighting"), {2u, fields});
    ASSERT_EQ(write.type(), QDBusMessage::ReplyMessage) << qPrintable(write.errorMessage());
    EXPECT_EQ(paramByte(1, LightingRecord::kBrightnessOffset), 2);
    EXPECT_EQ(paramByte(1, LightingRecord::kSpeedOffset), 3);
    // The direction "first" is stored as 255.
    EXPECT_EQ(paramByte(1, LightingRecord::kDirectionOffset), 255);
    // Colour 2 is the second entry of kColourOffsets, and its three bytes take the hex pairs 10,
    // 2a and 3B.
    const std::size_t colour2 = LightingRecord::kColourOffsets[1];
    EXPECT_EQ(paramByte(1, colour2), 0x10);
    EXPECT_EQ(paramByte(1, colour2 + 1), 0x2A);
    EXPECT_EQ(paramByte(1, colour2 + 2), 0x3B);
    const QVariantMap after = qdbus_cast<QVariantMap>(write.arguments().value(0));
    // The reply gives the colour back in upper case at list position 1, the second colour.
    EXPECT_EQ(after.value(QStringLiteral("colours")).toStringList().value(1), QStringLiteral("#102A3B"));
    EXPECT_EQ(after.value(QStringLiteral("direction")).toString(), QStringLiteral("first"));
    // Profile 1's record is untouched.
    EXPECT_EQ(qdbus_cast<QVariantMap>(keyboard(QStringLiteral("GetLighting"), {1u}).arguments().value(0))
                  .value(QStringLiteral("brightness"))
                  .toUInt(),
              paramByte(0, LightingRecord::kBrightnessOffset));
}

TEST_F(SessionInterface, AKeyMaskIsEditedByKeyNames)
{
    // Arguments are lighting profile 1, slot 4, the mode "none", the names to light and the names
    // to darken; "a" is given in lower case.
    const QDBusMessage reply =
        keyboard(QStringLiteral("EditKeyMask"),
                 {1u, 4u, QStringLiteral("none"), QStringList{QStringLiteral("a"), QStringLiteral("Fn")},
                  QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    // The reply lists the keys now lit, spelled as the key names have them, "A" and "Fn".
    EXPECT_EQ(reply.arguments().value(0).toStringList(),
              (QStringList{QStringLiteral("A"), QStringLiteral("Fn")}));
    const auto colours = area(MemoryArea::KeyColours);
    // The set bits across the kKeyColourSlotSize bytes from keyColourOffset(4, 0) are counted, and
    // exactly two have to be set.
    const std::size_t start = *device::keyColourOffset(4, 0);
    int bits = 0;
    for (std::size_t i = 0; i < device::kKeyColourSlotSize; ++i)
        bits += __builtin_popcount(colours[start + i]);
    EXPECT_EQ(bits, 2);
    const auto a = std::find_if(model::keyButtons().begin(), model::keyButtons().end(),
                                [](const model::KeyButton& k) { return k.keyId == kKeyA; });
    // The bit for A comes from its LED index in the key button table, and it has to be one of the
    // two set.
    const auto bit = device::maskBitOf(a->ledIndex);
    EXPECT_NE(colours[start + bit->byte] & bit->bit, 0);

    // With "keep" the current mask stays and only A is darkened, leaving Fn.
    const QDBusMessage darken =
        keyboard(QStringLiteral("EditKeyMask"),
                 {1u, 4u, QStringLiteral("keep"), QStringList(), QStringList{QStringLiteral("A")}});
    EXPECT_EQ(darken.arguments().value(0).toStringList(), QStringList{QStringLiteral("Fn")});
}

TEST_F(SessionInterface, TheReportRateGoesThroughTheLightingPanel)
{
    // 250 is stored as 2 in the shown profile's report rate byte, and the third report button
    // becomes selected.
    const QDBusMessage reply = keyboard(QStringLiteral("SetReportRate"), {250u});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    const int profile = m_window->activeProfile().profile();
    ASSERT_GE(profile, 0);
    EXPECT_EQ(paramByte(profile, device::kReportRateOffset), 2);
    EXPECT_TRUE(m_window->button(ui::control::kReportButtons[2])->isSelected());
    EXPECT_EQ(property("ReportRate").toUInt(), 250u);
    // Both the property's current value and the signal carry 250.
    EXPECT_TRUE(changedTo(QStringLiteral("ReportRate"), 250u));
}

// --- Errors -------------------------------------------------------------------------

struct BadCall
{
    const char* member;
    QVariantList arguments;
    const char* error;
};

TEST_F(SessionInterface, BadArgumentsAndFailuresHaveNamedErrors)
{
    // Colour index 6 lies past the five colours a profile has.
    QDBusArgument badColour;
    badColour.beginMap(QMetaType::fromType<uint>(), QMetaType::fromType<QString>());
    badColour.beginMapEntry();
    badColour << 6u << QStringLiteral("#000000");
    badColour.endMapEntry();
    badColour.endMap();
    // The cases are bus profiles 0 and 4 outside 1 to 3, a rate of 300, a relative path, an empty
    // path, paths in a folder that does not exist (Failed rather than invalid argument), an
    // unknown mode, brightness 5, an unknown field, an unknown direction, slot 10, the mode word
    // "some" and an unknown key name.
    const std::vector<BadCall> calls = {
        {"SwitchProfile", {0u}, dbus::kErrorInvalidArgument},
        {"SwitchProfile", {4u}, dbus::kErrorInvalidArgument},
        {"SetReportRate", {300u}, dbus::kErrorInvalidArgument},
        {"Backup", {QStringLiteral("relative.tsm")}, dbus::kErrorInvalidArgument},
        {"Restore", {QString()}, dbus::kErrorInvalidArgument},
        {"Restore", {QStringLiteral("/nonexistent/folder/x.tsm")}, dbus::kErrorFailed},
        {"Backup", {QStringLiteral("/nonexistent/folder/x.tsm")}, dbus::kErrorFailed},
        {"GetLighting", {0u}, dbus::kErrorInvalidArgument},
        {"SetLighting", {1u, QVariantMap{{QStringLiteral("mode"), 99u}}}, dbus::kErrorInvalidArgument},
        {"SetLighting", {1u, QVariantMap{{QStringLiteral("brightness"), 5u}}}, dbus::kErrorInvalidArgument},
        {"SetLighting", {1u, QVariantMap{{QStringLiteral("glow"), 1u}}}, dbus::kErrorInvalidArgument},
        {"SetLighting",
         {1u, QVariantMap{{QStringLiteral("direction"), QStringLiteral("up")}}},
         dbus::kErrorInvalidArgument},
        {"SetLighting",
         {1u, QVariantMap{{QStringLiteral("colours"), QVariant::fromValue(badColour)}}},
         dbus::kErrorInvalidArgument},
        {"EditKeyMask",
         {1u, 10u, QStringLiteral("keep"), QStringList(), QStringList()},
         dbus::kErrorInvalidArgument},
        {"EditKeyMask",
         {1u, 0u, QStringLiteral("some"), QStringList(), QStringList()},
         dbus::kErrorInvalidArgument},
        {"EditKeyMask",
         {1u, 0u, QStringLiteral("keep"), QStringList{QStringLiteral("Hyper")}, QStringList()},
         dbus::kErrorInvalidArgument},
    };
    // The parameters are copied before the calls, so the check afterwards proves that no failed
    // call wrote anything.
    const auto paramsBefore = area(MemoryArea::Params);
    for (const BadCall& c : calls) {
        const QDBusMessage reply = keyboard(name(c.member), c.arguments);
        EXPECT_EQ(reply.errorName(), name(c.error)) << c.member << " " << qPrintable(reply.errorMessage());
        // Each error also carries a message saying why.
        EXPECT_FALSE(reply.errorMessage().isEmpty()) << c.member;
    }
    EXPECT_EQ(area(MemoryArea::Params), paramsBefore);
    EXPECT_EQ(keyboardProfile(), 0);
}

TEST_F(SessionInterface, AModeTheKeyboardLacksIsRefused)
{
    auto settings = area(MemoryArea::Settings);
    // The mode list is zeroed and given the single mode 1, so mode 2 is refused even though the
    // service knows it.
    std::fill_n(settings.begin() + std::ptrdiff_t(device::kModeListOffset), device::kModeListSize, 0);
    settings[device::kModeListOffset] = 1;
    m_program.keyboard.setArea(MemoryArea::Settings, settings);
    const QDBusMessage reply =
        keyboard(QStringLiteral("SetLighting"), {1u, QVariantMap{{QStringLiteral("mode"), 2u}}});
    EXPECT_EQ(reply.errorName(), name(dbus::kErrorInvalidArgument));
    EXPECT_EQ(reply.errorMessage(), QStringLiteral("the keyboard's mode list has no mode 2"));
}

TEST_F(SessionInterface, WithoutAKeyboardItsObjectGoesAndCallsSayNoKeyboard)
{
    // Unplugging removes the keyboard object, which is told once, for the keyboard path alone.
    m_program.service.unplug();
    ASSERT_TRUE(waitUntil([this] { return !m_signals.removed.isEmpty(); }));
    EXPECT_EQ(m_signals.removed, QStringList{name(dbus::kKeyboardPath)});
    EXPECT_EQ(keyboard(QStringLiteral("SwitchProfile"), {2u}).errorName(), name(dbus::kErrorNoKeyboard));
    const QDBusMessage objects =
        call(name(dbus::kRootPath), name(dbus::kObjectManagerInterface), QStringLiteral("GetManagedObjects"));
    // GetManagedObjects keeps its signature without a keyboard but answers an empty map.
    EXPECT_EQ(objects.signature(), QStringLiteral("a{oa{sa{sv}}}"));
    const auto managed = objects.arguments().value(0).value<QDBusArgument>();
    managed.beginMap();
    EXPECT_TRUE(managed.atEnd()); // no object
    managed.endMap();

    // Plugging the keyboard back in adds the object again.
    m_program.service.plug();
    ASSERT_TRUE(waitUntil([this] { return !m_signals.added.isEmpty(); }));
    EXPECT_EQ(m_signals.added, QStringList{name(dbus::kKeyboardPath)});
}

TEST_F(SessionInterface, WhileTheProgramEndsCallsAreBusy)
{
    // After the kill message the service answers Busy and the switch is not made.
    m_window->windowMessage({platform::kMsgKill, platform::kTagKill, 0});
    const QDBusMessage reply = keyboard(QStringLiteral("SwitchProfile"), {2u});
    EXPECT_EQ(reply.errorName(), name(dbus::kErrorBusy));
    EXPECT_EQ(keyboardProfile(), 0);
}

// --- Changes the window and the keyboard make -------------------------------------

TEST_F(SessionInterface, ChangesFromTheWindowAndTheKeyboardAreSignalled)
{
    // The window's profile button.
    m_window->command(ui::control::kProfile1 + 1);
    // The window's second profile button, index 1, is told as ActiveProfile 2.
    EXPECT_TRUE(changedTo(QStringLiteral("ActiveProfile"), 2u));
    // The keyboard's bank key.
    m_program.service.injectConsumerEvent(device::consumercode::kBankToggle);
    EXPECT_TRUE(changedTo(QStringLiteral("Bank"), QStringLiteral("B")));
    // The keyboard comes back on another profile (switched on the keyboard
    // itself): its object comes again, with the profile the keyboard said.
    m_program.service.unplug();
    ASSERT_TRUE(waitUntil([this] { return !keyboardPresent(*m_window); }));
    // The settings are changed while the keyboard is unplugged, so it comes back on index 2
    // without the service having switched it.
    auto settings = area(MemoryArea::Settings);
    settings[device::kActiveProfileOffset] = 2;
    m_program.keyboard.setArea(MemoryArea::Settings, settings);
    m_program.service.plug();
    ASSERT_TRUE(waitUntil([this] { return !m_signals.added.isEmpty(); }));
    // The object's added properties already carry bus profile 3, and a read agrees.
    EXPECT_EQ(m_signals.addedProperties.value(QStringLiteral("ActiveProfile")).toUInt(), 3u);
    EXPECT_EQ(property("ActiveProfile").toUInt(), 3u);
}

// The command-line tool, run beside the window on the same keyboard (the
// emulated one named by its state file), goes through the interface.
TEST_F(SessionInterface, ASwitchFromTheToolMovesTheWindowsProfileButtons)
{
    QProcess tool;
    // TESMARIN_EMULATE is taken out so the tool reaches the keyboard only through --emulate and
    // the state file the service reports.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TESMARIN_EMULATE"));
    tool.setProcessEnvironment(environment);
    tool.start(
        QString::fromUtf8(::tesmarin::test::build::tesmarinctl()),
        {QStringLiteral("--emulate=/state/keyboard.json"), QStringLiteral("switch"), QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([&tool] { return tool.state() == QProcess::NotRunning; }, kCallMs));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The tool prints the 1-based profile; the keyboard holds index 2, and the window's buttons
    // and the signal follow.
    EXPECT_EQ(tool.readAllStandardOutput(), QByteArray("active profile: 3\n"));
    EXPECT_EQ(keyboardProfile(), 2);
    EXPECT_TRUE(profileButtonSelected(2));
    EXPECT_FALSE(profileButtonSelected(0));
    EXPECT_TRUE(changedTo(QStringLiteral("ActiveProfile"), 3u));
}

TEST_F(SessionInterface, ActivateOpensTheWindow)
{
    // Activate is called with an empty string, and the window that started hidden has to become
    // shown normally.
    const QDBusMessage reply =
        call(name(dbus::kRootPath), name(dbus::kManagerInterface), QStringLiteral("Activate"), {QString()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_TRUE(waitUntil([this] { return m_window->isVisible() && !m_window->isMinimized(); }));
}

// --- The profile that follows the application in front --------------------------

// The rules as the bus lists them: "application|title|profile".
QStringList busRules(const QVariant& value)
{
    // Reads the a(ssu) rule list: the structure with "c", "" and 3 becomes "c||3".
    QStringList rules;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString application, title;
        uint profile = 0;
        argument.beginStructure();
        argument >> application >> title >> profile;
        argument.endStructure();
        rules.push_back(QStringLiteral("%1|%2|%3").arg(application, title).arg(profile));
    }
    argument.endArray();
    return rules;
}

TEST_F(SessionInterface, PushedFocusSwitchesTheKeyboardByTheFirstMatchingRule)
{
    // Rules are numbered from 1 in the order they are added.
    EXPECT_EQ(managerProperty("FocusBackend").toString(), QStringLiteral("gnome"));
    EXPECT_EQ(manager("AddRule", {QStringLiteral("game"), QString(), 2u}).arguments().value(0).toUInt(), 1u);
    EXPECT_EQ(manager("AddRule", {QStringLiteral("org.example.Editor"), QString(), 3u}).arguments().value(0),
              2u);
    // The window class carries two lines, game and Game. The first rule matches, and LastSwitch
    // reports "Game" as the application and "game" as the rule's.
    pushFocus("", "game\nGame", "Level 1");
    ASSERT_TRUE(waitUntil([this] { return keyboardProfile() == 1; }));
    EXPECT_TRUE(changedTo(QStringLiteral("ActiveProfile"), 2u));
    const QVariantMap last = qdbus_cast<QVariantMap>(managerProperty("LastSwitch"));
    EXPECT_EQ(last.value(QStringLiteral("profile")).toUInt(), 2u);
    EXPECT_EQ(last.value(QStringLiteral("rule")).toUInt(), 1u);
    EXPECT_EQ(last.value(QStringLiteral("application")).toString(), QStringLiteral("Game"));
    EXPECT_EQ(last.value(QStringLiteral("rule_application")).toString(), QStringLiteral("game"));

    // The editor's app id matches the second rule, so the keyboard moves to index 2.
    pushFocus("org.example.Editor", "", "notes.txt");
    ASSERT_TRUE(waitUntil([this] { return keyboardProfile() == 2; }));
    EXPECT_TRUE(waitUntil([this] { return profileButtonSelected(2); }));
    const QVariantMap seen = qdbus_cast<QVariantMap>(managerProperty("FocusedWindow"));
    EXPECT_EQ(seen.value(QStringLiteral("app_id")).toString(), QStringLiteral("org.example.Editor"));
    EXPECT_EQ(seen.value(QStringLiteral("title")).toString(), QStringLiteral("notes.txt"));
    EXPECT_TRUE(seen.value(QStringLiteral("seen")).toBool());
    // Nothing focused is seen as such.
    pushFocus("", "");
    EXPECT_TRUE(waitUntil([this] {
        return !qdbus_cast<QVariantMap>(managerProperty("FocusedWindow"))
                    .value(QStringLiteral("seen"))
                    .toBool();
    }));
    // No switch in this test asks the user anything.
    EXPECT_TRUE(m_program.prompter.prompts.empty());
}

TEST_F(SessionInterface, WithUnappliedChangesTheSwitchWaitsWithoutAskingAndSaysSo)
{
    manager("AddRule", {QStringLiteral("game"), QString(), 2u});
    // With unapplied edits the switch is held back: the state becomes waiting-for-edits,
    // PendingSwitch names profile 2 and the keyboard stays on index 0.
    m_window->syncView().setChanged(true);
    pushFocus("game", "");
    EXPECT_TRUE(changedTo(QStringLiteral("AutoSwitchState"), QStringLiteral("waiting-for-edits")));
    const QVariantMap pending = qdbus_cast<QVariantMap>(managerProperty("PendingSwitch"));
    EXPECT_EQ(pending.value(QStringLiteral("profile")).toUInt(), 2u);
    EXPECT_EQ(keyboardProfile(), 0);
    // Applied (here: marked so): the switch is made.
    m_window->syncView().setChanged(false);
    EXPECT_TRUE(waitUntil([this] { return keyboardProfile() == 1; }));
    EXPECT_TRUE(changedTo(QStringLiteral("AutoSwitchState"), QStringLiteral("following")));
    EXPECT_TRUE(m_program.prompter.prompts.empty());
}

TEST_F(SessionInterface, TheRulesAreEditedKeptInTheirFileAndSignalled)
{
    manager("AddRule", {QStringLiteral("a"), QString(), 1u});
    // " b " is kept as "b", as the Rules property and the file show.
    manager("AddRule", {QStringLiteral(" b "), QStringLiteral("*x*"), 2u});
    manager("AddRule", {QStringLiteral("c"), QString(), 3u});
    // Moving rule 3 to place 1 gives c, a, b; removing rule 2 then drops a, leaving c then b.
    EXPECT_EQ(manager("MoveRule", {3u, 1u}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(manager("RemoveRule", {2u}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(manager("SetDefaultProfile", {3u}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(manager("SetAutoSwitch", {false}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(busRules(managerProperty("Rules")), (QStringList{"c||3", "b|*x*|2"}));
    EXPECT_EQ(managerProperty("DefaultProfile").toUInt(), 3u);
    EXPECT_FALSE(managerProperty("AutoSwitch").toBool());
    EXPECT_EQ(managerProperty("AutoSwitchState").toString(), QStringLiteral("off"));
    EXPECT_TRUE(changedTo(QStringLiteral("AutoSwitch"), false));
    const QString file = managerProperty("RulesFile").toString();
    // The rules are written to autoswitch.json in the documents folder, along with the auto switch
    // setting.
    EXPECT_EQ(file, m_program.documents.filePath(QStringLiteral("autoswitch.json")));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray text = kept.readAll();
    EXPECT_TRUE(text.contains("\"enabled\": false")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"application\": \"b\"")) << text.toStdString();
}

TEST_F(SessionInterface, AChangeThatKeepsADamagedRulesFileAsideSaysWhere)
{
    EXPECT_EQ(managerProperty("RulesFileKeptAside").toString(), QString());
    EXPECT_EQ(managerProperty("RulesFileProblem").toString(), QString());
    const QString file = managerProperty("RulesFile").toString();
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The file is valid JSON, but its rules value is a number rather than a list.
        damaged.write("{ \"rules\": 1 }");
    }
    // The next change still succeeds; the damaged file is first moved aside under the same name
    // with .damaged added, its bytes unchanged.
    EXPECT_EQ(manager("AddRule", {QStringLiteral("a"), QString(), 1u}).type(), QDBusMessage::ReplyMessage);
    const QString kept = file + QStringLiteral(".damaged");
    EXPECT_EQ(managerProperty("RulesFileKeptAside").toString(), kept);
    EXPECT_TRUE(changedTo(QStringLiteral("RulesFileKeptAside"), kept));
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("{ \"rules\": 1 }"));
}

TEST_F(SessionInterface, BadRuleArgumentsChangeNothingAndSayWhy)
{
    // With a single rule, rule numbers 0 and 2 and a move to place 2 are out of range.
    manager("AddRule", {QStringLiteral("a"), QString(), 1u});
    // Besides the range cases, an empty application, profile 0, the largest uint and a tab in the
    // application are refused. The calls with too few arguments get the bus's standard InvalidArgs
    // error, not the service's own.
    const std::vector<BadCall> calls = {
        {"AddRule", {QString(), QString(), 1u}, dbus::kErrorInvalidArgument},
        {"AddRule", {QStringLiteral("x"), QString(), 0u}, dbus::kErrorInvalidArgument},
        {"AddRule", {QStringLiteral("x"), QString(), 4294967295u}, dbus::kErrorInvalidArgument},
        {"AddRule", {QStringLiteral("x\ty"), QString(), 1u}, dbus::kErrorInvalidArgument},
        {"RemoveRule", {0u}, dbus::kErrorInvalidArgument},
        {"RemoveRule", {2u}, dbus::kErrorInvalidArgument},
        {"MoveRule", {1u, 2u}, dbus::kErrorInvalidArgument},
        {"SetDefaultProfile", {4u}, dbus::kErrorInvalidArgument},
        {"AddRule", {QStringLiteral("x"), QString()}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {"WindowFocus", {QStringLiteral("x")}, "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    for (const BadCall& c : calls) {
        const QDBusMessage reply = manager(c.member, c.arguments);
        EXPECT_EQ(reply.errorName(), name(c.error)) << c.member << " " << qPrintable(reply.errorMessage());
        EXPECT_FALSE(reply.errorMessage().isEmpty()) << c.member;
    }
    // The refusal of a profile that does not exist names the number and the range 1 to 3.
    EXPECT_EQ(manager("AddRule", {QStringLiteral("x"), QString(), 4294967295u}).errorMessage(),
              QStringLiteral("profile 4294967295 does not exist: profiles are numbered 1 to 3"));
    // After all the refused calls only the first rule remains.
    EXPECT_EQ(busRules(managerProperty("Rules")), QStringList{"a||1"});
}

} // namespace

#include "sessionservice_test.moc"
