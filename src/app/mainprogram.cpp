/*
 * Builds the main window and its keyboard-side partners from a ProgramSetup. It also handles two
 * things around the window's life: after each finished job it tells a state-file error once, and
 * at the end it shuts down the device side. windowParts copies the setup into the window's parts.
 * Among them is a factory that builds a ProfileSync over the window's own view, and a callback
 * that starts the presence member. shutDown runs only once, whether it is called directly or from
 * the destructor.
 */
#include "app/mainprogram.h"

#include "device/keyboardlink.h"
#include "lighting/lightingoptions.h"
#include "model/profileimages.h"
#include "storage/profilesync.h"
#include "ui/common/jobqueue.h"
#include "ui/common/prompter.h"
#include "ui/common/uitexts.h"

#include <QCoreApplication>

#include <chrono>
#include <future>

namespace tesmarin::app {

namespace {

ui::MainWindowParts windowParts(const ProgramSetup& setup, const device::DefaultKeyMap& defaults,
                                lighting::LightingCommands& lighting, std::function<void()> startDeviceLink)
{
    ui::MainWindowParts parts;
    parts.paths = setup.paths;
    parts.texts = &setup.texts;
    parts.settings = &setup.settings;
    // Link, images and defaults are taken by reference and must outlive the window; documents is
    // copied. Each call builds a new ProfileSync for the view it is given.
    parts.keyboard = [&link = setup.link, &images = setup.images, &defaults,
                      documents = setup.documents](storage::SyncView& view) {
        return std::make_unique<storage::ProfileSync>(images, link.commands(), defaults, view, documents);
    };
    parts.lighting = &lighting;
    parts.editor = setup.editor;
    parts.prompter = &setup.prompter;
    parts.namedEvents = setup.namedEvents;
    parts.lightingOptionFile = lighting::LightingOptions::defaultPath(setup.documents);
    parts.startDeviceLink = std::move(startDeviceLink);
    parts.markReady = setup.markReady;
    parts.releaseInstance = setup.releaseInstance;
    parts.releaseImages = [&images = setup.images] { images.releaseAll(); };
    parts.focusWatch = setup.focusWatch;
    parts.rulesFile = setup.rulesFile;
    parts.ownWindows = setup.ownWindows;
    return parts;
}

} // namespace

MainProgram::MainProgram(ProgramSetup setup)
    : m_link(setup.link),
      // The presence below exists before the window's initialisation starts it.
      m_lighting(setup.link.commands()),
      m_window(std::make_unique<ui::CTesmarinDlg>(
          windowParts(setup, m_defaults, m_lighting, [this] { m_presence.startDeviceLink(); }))),
      m_listener(*m_window, setup.autoOpenSuppressed), m_presence(setup.link, m_defaults, m_listener),
      m_stateFileError(setup.stateFileError ? std::move(setup.stateFileError)
                                            : [&link = setup.link] { return link.emulatedSaveError(); })
{
    // The check runs after every finished job, on the window's thread.
    QObject::connect(&m_window->jobs(), &ui::JobQueue::jobFinished, m_window.get(),
                     [this] { tellStateFileError(); });
}

void MainProgram::tellStateFileError()
{
    std::string error = m_stateFileError();
    // Nothing is told while the error text stays the same. For example: "" then "disk full"
    // informs; "disk full" again does nothing; "" is stored without a message; a new "disk full"
    // informs again.
    if (error == m_toldStateFileError)
        return;
    m_toldStateFileError = std::move(error);
    if (!m_toldStateFileError.empty())
        m_window->prompter().inform(m_window.get(),
                                    ui::fillText(ui::uiText(m_window->texts(), "EXTRA_EMULATED_SAVE_FAILED"),
                                                 QString::fromStdString(m_toldStateFileError)));
}

MainProgram::~MainProgram()
{
    shutDown();
}

void MainProgram::shutDown()
{
    // The destructor calls this as well; the flag makes any later call do nothing.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The view winds down first, so the window answers and drops presence work while the wait
    // below runs.
    m_window->syncView().windDown();
    m_link.connection().close();
    // A presence worker may be waiting for the window to handle its message:
    // the window answers (dropping the work) while it winds down.
    auto idle = std::async(std::launch::async, [this] { m_presence.waitIdle(); });
    while (idle.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
}

} // namespace tesmarin::app
