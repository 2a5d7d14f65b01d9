#pragma once

// The main window with everything it works with, built in order: the
// keyboard's default key map, the window with its keyboard side (the flows
// reach the window through its view), then device presence and its listener.
// The program's run() and the tests and benchmarks of the whole window use it.
// UI thread only.

#include "device/keymapcodec.h"
#include "device/presence.h"
#include "lighting/lightingcommands.h"
#include "storage/profilepaths.h"
#include "ui/main/mainpresencelistener.h"
#include "ui/main/tesmarindlg.h"

#include <functional>
#include <memory>

namespace tesmarin::device {
class KeyboardLink;
}
namespace tesmarin::model {
class ProfileImages;
}

namespace tesmarin::app {

// What the program is made of; everything must outlive the MainProgram.
struct ProgramSetup
{
    platform::ModulePaths paths;
    presentation::LanguageTexts& texts;
    platform::SettingsStore& settings;
    ui::Prompter& prompter;
    device::KeyboardLink& link; // opened
    model::ProfileImages& images;
    storage::DocumentsFolder documents = storage::documentsFolderFromEnvironment;
    bool autoOpenSuppressed = false; // "/Start"
    platform::NamedEvents* namedEvents = nullptr;
    std::function<void(ui::CTesmarinDlg&)> markReady; // handshakes are answered from now on
    std::function<void()> releaseInstance;            // the exit sequence lets go of the instance lock
    ui::KeyEditorFactory editor;                      // empty: the key assignment editor
    // Why the emulated keyboard's state file does not hold its memory; empty
    // when it does. Unset: the link's.
    std::function<std::string()> stateFileError;
    // The profile that follows the application in front (see ui::MainWindowParts).
    platform::FocusWatch* focusWatch = nullptr;
    std::filesystem::path rulesFile;
    autoswitch::OwnWindows ownWindows;
};

class MainProgram
{
public:
    explicit MainProgram(ProgramSetup setup);
    ~MainProgram();

    ui::CTesmarinDlg& window() { return *m_window; }
    // The keyboard's own default key map, as read when it arrived.
    const device::DefaultKeyMap& defaults() const { return m_defaults; }
    // The window's initialisation (which starts following the keyboard).
    // False when the skin cannot be loaded (window().skinFailureMessage()).
    bool initialise() { return m_window->initialise(); }
    // After the event loop ended: the keyboard's events stop reaching the
    // window; queued keyboard work is dropped once the window goes.
    void shutDown();

private:
    // After keyboard work: a state file that stopped taking the emulated
    // keyboard's memory is told once.
    void tellStateFileError();

    device::KeyboardLink& m_link;
    device::DefaultKeyMap m_defaults;
    lighting::LightingCommands m_lighting; // the lighting panel's traffic
    std::unique_ptr<ui::CTesmarinDlg> m_window;
    ui::MainPresenceListener m_listener;
    device::DevicePresence m_presence;
    bool m_shutDown = false;
    std::function<std::string()> m_stateFileError;
    std::string m_toldStateFileError; // told once until it changes
};

} // namespace tesmarin::app
