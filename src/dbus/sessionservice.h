#pragma once

// The session interface org.tesmarin.Tesmarin1 of the running program (its
// introspection data, org.tesmarin.Tesmarin1.xml beside this file, says what
// each member does). One object serves the root and the keyboard below it.
//
// It keeps no state of its own: properties are read from their owners (the
// active profile, the lighting panel for the report rate and the modes, the
// key grid for the bank, the command set for the macro capacity) and their
// changes come from those owners' signals. Keyboard work runs as jobs of the
// window's one queue, so it never comes between the window's own; a method
// answers once its job is done (or dropped, when the program ends).
//
// Threads: UI thread only; the jobs' work runs on the queue's worker.

#include "autoswitch/rules.h"
#include "device/commandset.h"
#include "device/keymapcodec.h"
#include "lighting/keyboardlighting.h"
#include "model/profileimages.h"
#include "storage/profilepaths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <functional>

namespace tesmarin::presentation {
class LanguageTexts;
}
namespace tesmarin::ui {
class CTesmarinDlg;
}

namespace tesmarin::dbus {

// What the service works with; everything must outlive it.
struct ServiceParts
{
    ui::CTesmarinDlg& window;
    device::CommandSet& commands; // the window's; used on the job queue's worker
    const device::DefaultKeyMap& defaults;
    model::ProfileImages& images;
    storage::DocumentsFolder documents = storage::documentsFolderFromEnvironment;
    bool emulated = false;
    QString stateFile; // the emulated keyboard's, absolute; empty for none
    QString version;
    lighting::KeyNamer keyName; // English names, as the command-line tool uses them; UI thread
};

// The keys' English names from the program's language files (index 0 is English).
lighting::KeyNamer englishKeyNames(presentation::LanguageTexts& texts);

// The interface's introspection data (the document kept in the tree).
const QString& introspectionDocument();
// One interface's element of the document; empty for an interface it lacks.
QString interfaceElement(const QString& interfaceName);

class SessionService final : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit SessionService(ServiceParts parts, QObject* parent = nullptr);
    ~SessionService() override;

    // Registers the objects and takes the bus name; the reason when it
    // cannot (the program goes on without the interface).
    QString publish(QDBusConnection connection);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // The keyboard object's and the Manager's properties as their owners hold them now.
    QVariantMap keyboardProperties() const;
    QVariantMap managerProperties() const;
    bool hasKeyboard() const;

private:
    using Handler = std::function<void(const QDBusMessage&, const QDBusConnection&)>;

    void handleProperties(const QDBusMessage& message, const QDBusConnection& connection);
    void handleManager(const QDBusMessage& message, const QDBusConnection& connection);
    void handleKeyboard(const QDBusMessage& message, const QDBusConnection& connection);
    // The Manager's methods of the focus and the rules (autoswitchmembers.cpp);
    // false for a method that is none of them.
    bool handleAutoSwitch(const QDBusMessage& message, const QDBusConnection& connection);
    void followAutoSwitch();
    QVariantMap autoSwitchProperties() const;
    void windowFocus(const QDBusMessage& message, const QDBusConnection& connection);
    void addRule(const QDBusMessage& message, const QDBusConnection& connection);
    void removeRule(const QDBusMessage& message, const QDBusConnection& connection);
    void moveRule(const QDBusMessage& message, const QDBusConnection& connection);
    void setDefaultProfile(const QDBusMessage& message, const QDBusConnection& connection);
    void setAutoSwitch(const QDBusMessage& message, const QDBusConnection& connection);
    // Edits a copy of the rules and keeps it: the reply, or why not.
    void changeRules(const QDBusMessage& message, const QDBusConnection& connection,
                     const std::function<std::string(autoswitch::RuleSet&)>& edit,
                     const QVariantList& reply = {});

    void switchProfile(const QDBusMessage& message, const QDBusConnection& connection);
    void backup(const QDBusMessage& message, const QDBusConnection& connection);
    void restore(const QDBusMessage& message, const QDBusConnection& connection);
    void getLighting(const QDBusMessage& message, const QDBusConnection& connection);
    void setLighting(const QDBusMessage& message, const QDBusConnection& connection);
    void editKeyMask(const QDBusMessage& message, const QDBusConnection& connection);
    void setReportRate(const QDBusMessage& message, const QDBusConnection& connection);
    // Lighting fields read or written as a job; the lighting map as reply.
    void runLighting(const QDBusMessage& message, const QDBusConnection& connection, int profile,
                     lighting::LightingSession writes);

    void keyboardCountChanged(int count);
    void propertiesChanged(const QStringList& names);
    void managerPropertiesChanged(const QStringList& names);
    void sendPropertiesChanged(const QString& path, const QString& interface, const QVariantMap& all,
                               const QStringList& names);
    QVariantMap managedInterfaces() const;

    ServiceParts m_parts;
    QDBusConnection m_connection;
    bool m_published = false;
    bool m_keyboardShown = false; // the keyboard object has been announced
    // The keyboard's properties as the bus was last told them: a value told
    // already is not told again (a switch sets the profile twice).
    QVariantMap m_keyboardTold;
};

} // namespace tesmarin::dbus
