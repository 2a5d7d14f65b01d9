#pragma once

// The program's main window as the program builds it (app::MainProgram),
// against the emulated keyboard in the same process, with the generated skin
// and language files of the build tree, a private Documents folder, settings
// in memory and scripted answers. For the window's end-to-end tests and the
// GUI benchmark.

#include "app/mainprogram.h"
#include "buildpaths.h"
#include "device/keyboardlink.h"
#include "emulator/emulatedservice.h"
#include "gui/scripted.h"
#include "gui/testsettings.h"
#include "model/profileimages.h"
#include "platform/focuswatch.h"
#include "platform/paths.h"
#include "presentation/languagetexts.h"
#include "ui/firmware/firmwareupdate.h"
#include "ui/keys/keyassignments.h"
#include "ui/lighting/lightingpanel.h"
#include "ui/main/busyindicator.h"
#include "ui/profiles/profilebar.h"
#include "widgets/trayicon.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace tesmarin::ui::test {

// Whether the window has learned that the keyboard is there (its tray
// picture shows it).
inline bool keyboardPresent(const CTesmarinDlg& window)
{
    return window.trayIcon() && window.trayIcon()->currentIcon() == widgets::kIconKeyboard;
}

class EmulatedProgram
{
public:
    EmulatedProgram()
    {
        emulator::EmulatedService::makeCurrent(&service);
        if (!link.open(emulator::EmulatedService::entries()).ok)
            std::abort();
        const QString bin = qEnvironmentVariable("TESMARIN_BIN_DIR",
                                                 QString::fromUtf8(::tesmarin::test::build::programFolder()));
        paths = platform::modulePathsFor(bin + QStringLiteral("/tesmarin"));
        texts = std::make_unique<presentation::LanguageTexts>(paths.moduleFolder.toStdString(), language);
        std::lock_guard lock(images.imageLock());
        images.editImage().createDefaultImage();
    }

    ~EmulatedProgram()
    {
        if (program) {
            program->shutDown();
            program->window().jobs().waitForJobs();
            program.reset();
        }
        emulator::EmulatedService::makeCurrent(nullptr);
    }

    // Builds the program and runs the window's initialisation, which starts
    // following the keyboard. False when the skin cannot be loaded.
    bool start(bool autoOpenSuppressed = true)
    {
        app::ProgramSetup setup{paths, *texts, settings, prompter, link, images};
        const std::filesystem::path folder = documents.path().toStdString();
        setup.documents = [folder] { return folder; };
        setup.autoOpenSuppressed = autoOpenSuppressed;
        setup.stateFileError = [this] { return stateFileError; };
        setup.focusWatch = &focusWatch;
        setup.rulesFile = folder / "autoswitch.json";
        setup.ownWindows = {QCoreApplication::applicationPid(), {"tesmarin"}};
        program = std::make_unique<app::MainProgram>(std::move(setup));
        return program->initialise();
    }

    CTesmarinDlg& window() { return program->window(); }

    emulator::EmulatedKeyboard keyboard;
    emulator::EmulatedService service{keyboard};
    device::KeyboardLink link;
    model::ProfileImages images;
    QTemporaryDir documents;
    platform::ModulePaths paths;
    FixedLanguage language;
    std::unique_ptr<presentation::LanguageTexts> texts;
    MemorySettings settings;
    ScriptedPrompter prompter;
    // What the program hears of the emulated keyboard's state file (UI thread).
    std::string stateFileError;
    // The focus as a desktop's integration pushes it; the rules are kept in the Documents folder.
    platform::PushedFocusWatch focusWatch{QStringLiteral("gnome")};
    std::unique_ptr<app::MainProgram> program;
};

} // namespace tesmarin::ui::test
