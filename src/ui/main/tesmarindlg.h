#pragma once

// The main window: it places and connects its parts (the key grid and what
// its keys do, the profile bar, the lighting panel, the firmware update, the
// busy picture, the tray icon), handles the window messages and the menu
// commands, and shows, hides and ends the program. It spends most of its
// life hidden.
//
// Threads: UI thread only. Device presence reaches the window and its parts
// through MainPresenceListener and the synchronisation flows through
// WindowSyncView; both carry their calls here. Keyboard work runs as jobs of
// the job queue, one at a time in the order they arrive: a click starts one,
// and so do the profile ('PROF') and bank ('LED') messages and the lighting
// refresh (timer 1051). While a job runs, the user's input to this window is
// held back and the window keeps painting; messages arriving meanwhile wait
// their turn.

#include "autoswitch/switchengine.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "presentation/basedialog.h"
#include "presentation/languagetexts.h"
#include "storage/keyboardside.h"
#include "ui/common/activeprofile.h"
#include "ui/common/jobqueue.h"
#include "ui/common/prompter.h"
#include "ui/keys/keyeditor.h"
#include "ui/keys/keygrid.h"
#include "ui/main/windowsyncview.h"

#include <QHash>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;

namespace tesmarin::lighting {
class LightingCommands;
}
namespace tesmarin::platform {
class FocusWatch;
class SettingsStore;
class NamedEvents;
} // namespace tesmarin::platform
namespace tesmarin::widgets {
class CTrayIcon;
}

namespace tesmarin::ui {

class AutoSwitch;
class BusyIndicator;
class CAboutDlg;
class FirmwareUpdate;
class KeyAssignments;
class LanguageMenu;
class LightingPanel;
class MainButtons;
class ProfileBar;

// Makes the window's keyboard side, given the view through which the flows
// reach the window.
using KeyboardFactory = std::function<std::unique_ptr<storage::KeyboardSide>(storage::SyncView& view)>;

class CTesmarinDlg;

// What the application gives the window; everything must outlive it.
struct MainWindowParts
{
    platform::ModulePaths paths;
    presentation::LanguageTexts* texts = nullptr;
    platform::SettingsStore* settings = nullptr; // the application store ("PROFILES")
    KeyboardFactory keyboard;
    lighting::LightingCommands* lighting = nullptr; // null: the lighting panel loads and sends nothing
    KeyEditorFactory editor;                        // empty: the key assignment editor
    Prompter* prompter = nullptr;
    platform::NamedEvents* namedEvents = nullptr; // null: none are created
    std::filesystem::path lightingOptionFile;     // empty: the panel's fold is not kept
    // The profile that follows the application in front: the desktop's focus
    // watcher (null: none), the rules' file (empty: not kept), the program's
    // own windows.
    platform::FocusWatch* focusWatch = nullptr;
    std::filesystem::path rulesFile;
    autoswitch::OwnWindows ownWindows;
    // Steps of the initialisation and the exit sequence that belong to the
    // application: starting device watching, answering handshakes, letting
    // go of the instance lock, releasing the profile images. Any may be empty.
    std::function<void()> startDeviceLink;
    std::function<void(CTesmarinDlg&)> markReady;
    std::function<void()> releaseInstance;
    std::function<void()> releaseImages;
};

class CTesmarinDlg : public presentation::CBaseDialog
{
    Q_OBJECT

public:
    static constexpr char kFlipKey[] = "Flip";

    explicit CTesmarinDlg(MainWindowParts parts, QWidget* parent = nullptr);
    ~CTesmarinDlg() override;

    // The window initialisation, in order. False when the skin's background
    // or shape picture cannot be loaded (skinFailureMessage() says which);
    // the program cannot go on.
    bool initialise();
    bool isInitDone() const { return m_initDone; }

    // --- Window messages and commands -------------------------------------
    // Handles a message; the answer (always 0 here). Numbers and tags as in
    // platform/messages.h; unknown wParams are ignored.
    std::uint32_t windowMessage(const platform::WindowMessage& message);
    // Handles the message later. Any thread.
    void postWindowMessage(const platform::WindowMessage& message);
    // A button, menu or system command (control::k...); unknown ones are ignored.
    void command(int id);

    // --- From device presence ---------------------------------------------
    // The keyboard's presence (the tray's picture, the device count Open asks for).
    void showDeviceState(int special, int icon);
    // Keyboards present, as presence last told (the tray's picture and Open go by it).
    int deviceCount() const { return m_deviceCount; }
    void hideWindow();

    // --- The parts ----------------------------------------------------------
    JobQueue& jobs() { return m_jobs; }
    WindowSyncView& syncView() { return m_view; }
    storage::KeyboardSide& keyboard() const { return *m_keyboard; }
    ActiveProfile& activeProfile() { return m_active; }
    KeyGrid& keyGrid() const { return *m_grid; }
    KeyAssignments& keys() const { return *m_keys; }
    ProfileBar& profiles() const { return *m_profiles; }
    LightingPanel& lightingPanel() const { return *m_lighting; }
    FirmwareUpdate& firmware() const { return *m_firmware; }
    AutoSwitch& autoSwitch() const { return *m_autoSwitch; }
    BusyIndicator& busy() const { return *m_busy; }
    widgets::CTrayIcon* trayIcon() const { return m_tray; }
    Prompter& prompter() const { return *m_parts.prompter; }
    presentation::LanguageTexts& texts() const { return *m_parts.texts; }
    // The window's button of a control (keys included); null for none.
    widgets::CImageButton* button(int controlId) const;
    // The button menu as it opens (texts set).
    QMenu* buttonMenu();
    // The language choice of the button menu and the tray menu.
    LanguageMenu& languageMenu() const { return *m_languageMenu; }
    // Stores the language (index 0..2) and shows every open window in it.
    void chooseLanguage(int languageIndex);

signals:
    // A keyboard came (1) or went (0).
    void deviceCountChanged(int count);
    // The initialisation message has been handled.
    void initDone();
    // The texts are to be shown in that language.
    void languageChanged(int languageIndex);
    // The unapplied-changes flag was set (to either value).
    void editsChanged();
    // The exit sequence closes the window: every part closes its dialogs.
    void closing();
    // The exit sequence has ended: the application ends the event loop.
    void exitFinished();
    // A dialog cannot be shown (its skin or pictures are missing): the
    // program ends with the message.
    void dialogFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public slots:
    // Cancel and the system close command only hide the window.
    void reject() override;
    // OK: Apply, then hide.
    void accept() override;

private:
    void loadPictures();
    void applyFlip();
    void toggleFlip();
    void setLanguage(int languageIndex);
    void nameControls(int languageIndex);
    void initMessage();
    void openWindow();
    void makeApplicationWindow();
    void followApplications();
    void showAbout();
    // Apply as a job; `then` runs on this thread once it is done.
    void runApply(std::function<void()> then = {});
    void exitSequence();

    MainWindowParts m_parts;
    WindowSyncView m_view;
    std::unique_ptr<storage::KeyboardSide> m_keyboard;
    // Before the job queue: the results of its last jobs still reach it.
    ActiveProfile m_active;
    // After the keyboard side and the view: it goes first, finishing the
    // running job, whose work uses them.
    JobQueue m_jobs;
    KeyGrid* m_grid;
    MainButtons* m_buttons;
    BusyIndicator* m_busy;
    LightingPanel* m_lighting;
    KeyAssignments* m_keys;
    ProfileBar* m_profiles;
    FirmwareUpdate* m_firmware;
    AutoSwitch* m_autoSwitch;
    widgets::CTrayIcon* m_tray = nullptr;
    QPointer<CAboutDlg> m_about;
    std::unique_ptr<QMenu> m_buttonMenu;
    std::unique_ptr<LanguageMenu> m_languageMenu;
    // What each button, menu and system command does.
    QHash<int, std::function<void()>> m_commands;

    StatePictures m_pictures;
    bool m_initDone = false;
    int m_deviceCount = 0;
    Flip m_flip = Flip::FunctionKeys;
    bool m_inExit = false;
};

} // namespace tesmarin::ui
