/*
 * Builds the device side of the main window behind DeviceWiring: a ProfileSync that reports
 * through a view of the window, an adapter that hands it to the KeyboardService as its SyncFlows,
 * and a DevicePresence that reports to a listener on the window. wireDevice builds all of it at
 * once. startDeviceLink then starts presence. shutDown closes the link, waits for presence to go
 * idle while the event loop keeps running, and only then takes the flows back from the keyboard
 * service.
 */
#include "app/devicewiring.h"

#include "device/keyboardlink.h"
#include "device/keymapcodec.h"
#include "device/presence.h"
#include "storage/profilesync.h"
#include "ui/main/mainpresencelistener.h"
#include "ui/main/mainsyncview.h"
#include "ui/main/tesmarindlg.h"

#include <QCoreApplication>

#include <chrono>
#include <future>

namespace tesmarin::app {

namespace {

class ProfileSyncFlows final : public SyncFlows
{
public:
    explicit ProfileSyncFlows(storage::ProfileSync& sync) : m_sync(sync) {}

    int syncFromKeyboard(ui::ChangedState changed) override
    {
        // Keep is passed on as Keep; any other value is passed on as Clear.
        return m_sync.syncFromKeyboard(changed == ui::ChangedState::Keep ? storage::ChangedState::Keep
                                                                         : storage::ChangedState::Clear);
    }
    void applyToKeyboard() override { m_sync.applyToKeyboard(); }
    int switchProfile(int profile) override { return m_sync.switchProfile(profile); }
    void restoreFromFile() override { m_sync.restoreFromFile(); }
    void backupToFile() override { m_sync.backupToFile(); }

private:
    storage::ProfileSync& m_sync;
};

class PresenceWiring final : public DeviceWiring
{
public:
    // Members are built in declaration order, so m_defaults and m_view exist before m_sync takes
    // references to them, and m_listener exists before m_presence.
    PresenceWiring(ui::CTesmarinDlg& window, device::KeyboardLink& link, model::ProfileImages& images,
                   KeyboardService& keyboard, KeyboardService::DocumentsFolder documents,
                   bool autoOpenSuppressed)
        : m_link(link), m_keyboard(keyboard), m_view(window),
          m_sync(images, link.commands(), m_defaults, m_view, std::move(documents)), m_flows(m_sync),
          m_listener(window, autoOpenSuppressed), m_presence(link, m_defaults, m_listener)
    {
        // From here the keyboard service runs its flows through m_sync; shutDown sets this back to
        // null so the service holds no pointer into this object.
        m_keyboard.setFlows(&m_flows);
    }

    void startDeviceLink() override { m_presence.startDeviceLink(); }

    void shutDown() override
    {
        m_link.connection().close();
        // A presence worker may be waiting for the window to handle its
        // message: the window answers (dropping the work) while it winds down.
        auto idle = std::async(std::launch::async, [this] { m_presence.waitIdle(); });
        while (idle.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        // Cleared only once presence is idle, so no flow is started through the service after this
        // point.
        m_keyboard.setFlows(nullptr);
    }

private:
    device::KeyboardLink& m_link;
    KeyboardService& m_keyboard;
    device::DefaultKeyMap m_defaults;
    ui::MainSyncView m_view;
    storage::ProfileSync m_sync;
    ProfileSyncFlows m_flows;
    ui::MainPresenceListener m_listener;
    device::DevicePresence m_presence;
};

} // namespace

std::unique_ptr<DeviceWiring> wireDevice(ui::CTesmarinDlg& window, device::KeyboardLink& link,
                                         model::ProfileImages& images, KeyboardService& keyboard,
                                         KeyboardService::DocumentsFolder documents, bool autoOpenSuppressed)
{
    return std::make_unique<PresenceWiring>(window, link, images, keyboard, std::move(documents),
                                            autoOpenSuppressed);
}

} // namespace tesmarin::app
