#include "app/tesmarinapp.h"

#include "app/languagechoice.h"
#include "app/mainprogram.h"
#include "autoswitch/rulesfile.h"
#include "dbus/activation.h"
#include "dbus/focuswatches.h"
#include "dbus/sessionservice.h"
#include "device/deviceoptions.h"
#include "device/keyboardlink.h"
#include "model/profileimages.h"
#include "platform/commandline.h"
#include "platform/focuswatch.h"
#include "platform/instancecontrol.h"
#include "platform/namedevents.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/terminationsignals.h"
#include "presentation/languagetexts.h"
#include "storage/profilepaths.h"
#include "ui/common/prompter.h"
#include "ui/keys/keyassignmenteditor.h"
#include "widgets/darklook.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace tesmarin::app {

namespace {

// Outside a desktop (the offscreen platform of tests and scripts) nobody could
// answer a message box: the message goes to standard error only.
bool canShowMessageBoxes()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int endWith(const QString& message, int exitCode)
{
    std::fprintf(stderr, "tesmarin: %s\n", qPrintable(message));
    if (canShowMessageBoxes())
        QMessageBox::critical(nullptr, QStringLiteral("Tesmarin"), message);
    return exitCode;
}

std::filesystem::path documentsPath()
{
    const QString folder = platform::documentsFolder();
    return folder.isEmpty() ? std::filesystem::path() : std::filesystem::path(folder.toStdU16String());
}

// The emulated keyboard's state file as the session interface names it.
QString stateFilePath(const device::DeviceOptions& options)
{
    if (options.library != device::HidLibraryKind::Emulated || options.stateFile.empty())
        return {};
    // As the command-line tool compares it: links resolved.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(options.stateFile, error);
    return QString::fromStdU16String(
        (error ? std::filesystem::absolute(options.stateFile) : path).u16string());
}

// The device options of the command line; false (said why) for one it lacks.
bool takeOptions(const CommandLine& line, device::DeviceOptions& options)
{
    if (!line.error.empty()) {
        std::fprintf(stderr, "tesmarin: %s (see --help)\n", line.error.c_str());
        return false;
    }
    for (const QString& argument : line.deviceArgs)
        if (device::takeDeviceOption(argument.toStdString(), options) != device::OptionMatch::Taken) {
            std::fprintf(stderr, "tesmarin: unknown option %s (see --help)\n", qPrintable(argument));
            return false;
        }
    return true;
}

// Without its language file every text would read "#Error" with no word why.
void warnOfMissingLanguageFile(presentation::LanguageTexts& texts)
{
    if (const std::filesystem::path languageFile = texts.languageFilePath(texts.currentIndex());
        !std::filesystem::is_regular_file(languageFile))
        std::fprintf(stderr, "tesmarin: no language file %s: the texts show as \"%s\"\n",
                     languageFile.string().c_str(), presentation::kErrorText.data());
}

// Until the keyboard is read, the default image is edited.
std::unique_ptr<model::ProfileImages> defaultImages()
{
    auto images = std::make_unique<model::ProfileImages>();
    std::lock_guard lock(images->imageLock());
    images->editImage().createDefaultImage();
    return images;
}

// The primary instance's part in the program: "/Start", the handshakes
// answered once the window is ready, the lock let go at the exit.
void takeInstance(ProgramSetup& setup, platform::InstanceControl& instance,
                  const platform::StartDecision& decision)
{
    setup.autoOpenSuppressed = decision.autoOpenSuppressed;
    setup.markReady = [&instance](ui::CTesmarinDlg& window) {
        // OPEN and KILL are handled once the handshake has been answered:
        // Open may show a message box, which must not keep the peer waiting.
        instance.markReady([&window](const platform::WindowMessage& message) -> std::uint32_t {
            window.postWindowMessage(message);
            return 0;
        });
    };
    setup.releaseInstance = [&instance] { instance.release(); };
}

// The system's request to end (SIGTERM, SIGINT, SIGHUP) runs the exit
// sequence as the KILL handshake does. A request that comes before the
// window can end is kept until it can.
class TerminationRequest
{
public:
    TerminationRequest()
    {
        QObject::connect(&m_signals, &platform::TerminationSignals::terminationRequested, &m_signals, [this] {
            m_requested = true;
            if (m_window)
                endWindow();
        });
    }

    void endThrough(ui::CTesmarinDlg& window)
    {
        m_window = &window;
        if (m_requested)
            endWindow();
    }

private:
    void endWindow() { m_window->postWindowMessage({platform::kMsgKill, platform::kTagKill, 0}); }

    platform::TerminationSignals m_signals;
    ui::CTesmarinDlg* m_window = nullptr;
    bool m_requested = false;
};

// Scripts, the command-line tool and the desktop reach the program on the
// session bus; without one it runs as before.
std::unique_ptr<dbus::SessionService>
publishSessionInterface(MainProgram& program, device::KeyboardLink& link, model::ProfileImages& images,
                        const device::DeviceOptions& options, presentation::LanguageTexts& texts)
{
    auto service = std::make_unique<dbus::SessionService>(
        dbus::ServiceParts{program.window(), link.commands(), program.defaults(), images, documentsPath,
                           options.library == device::HidLibraryKind::Emulated, stateFilePath(options),
                           QStringLiteral(TESMARIN_VERSION), dbus::englishKeyNames(texts)});
    if (const QString error = service->publish(QDBusConnection::sessionBus()); !error.isEmpty())
        std::fprintf(stderr, "tesmarin: no session interface: %s\n", qPrintable(error));
    return service;
}

// The watcher of the desktop's focus, chosen from what the session says of
// itself; null where nothing can be followed. Not started yet.
std::unique_ptr<platform::FocusWatch> sessionFocusWatch(const QString& moduleFolder)
{
    return dbus::createFocusWatch(platform::chooseFocusBackend(platform::sessionFactsFromEnvironment()),
                                  moduleFolder);
}

// Started once the switching listens and the session interface is on the
// bus: a watcher tells the window in front as it starts, and KDE's script
// calls the interface as soon as KWin runs it. One that cannot start is
// kept: its failure says why.
void startFollowingFocus(platform::FocusWatch* watch)
{
    if (watch && !watch->start())
        std::fprintf(stderr, "tesmarin: the profile cannot follow the application in front: %s\n",
                     qPrintable(watch->failure()));
}

// The program's windows, which never make the keyboard switch: its process,
// and the names they carry (executable, desktop entry).
autoswitch::OwnWindows ownWindows()
{
    return {QCoreApplication::applicationPid(), {"tesmarin", "org.tesmarin.Tesmarin"}};
}

// A second start with a token from its launcher hands it to the running
// program, whose window may then come to the front; without one (or without
// the program on the bus) the OPEN handshake does the same without a token.
bool handedToRunningProgram(const std::vector<platform::StartSwitch>& switches, const QString& token)
{
    const bool kill =
        std::find(switches.begin(), switches.end(), platform::StartSwitch::Kill) != switches.end();
    return !kill && !token.isEmpty() && dbus::activateRunningProgram(token);
}

} // namespace

CommandLine parseCommandLine(const QStringList& argumentsAfterProgramName)
{
    CommandLine line;
    for (const QString& argument : argumentsAfterProgramName) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
        } else if (argument == QLatin1String("--version")) {
            line.version = true;
        } else if (argument.startsWith(QLatin1String("--emulate")) ||
                   argument.startsWith(QLatin1String("--log-hid"))) {
            line.deviceArgs.push_back(argument);
        } else if (!platform::startSwitches({argument}).empty()) {
            line.switches.push_back(argument);
        } else if (line.error.empty()) {
            // A misspelt option would otherwise start the program as if it
            // were not there, or open the running one.
            line.error = "unknown option " + argument.toStdString();
        }
    }
    return line;
}

QString usageText(const QString& programName)
{
    return QStringLiteral("Usage: %1 [OPTIONS] [/Start] [/Kill]\n"
                          "\n"
                          "Configures the keyboard from a window that stays in the notification area.\n"
                          "A second start opens the window of the program already running.\n"
                          "\n"
                          "  /Start                  start in the background: the window does not open\n"
                          "                          by itself when the keyboard arrives\n"
                          "  /Kill                   end the running instance, then end too; with none\n"
                          "                          running, start normally\n"
                          "%2"
                          "  -h, --help              show this help\n"
                          "  --version               show the version\n"
                          "\n"
                          "The switches are matched whole and without regard to case.\n"
                          "TESMARIN_EMULATE=1 or TESMARIN_EMULATE=STATE_FILE selects the emulated keyboard\n"
                          "as --emulate does.\n")
        .arg(programName, QString::fromLatin1(device::kDeviceOptionsHelp.data(),
                                              qsizetype(device::kDeviceOptionsHelp.size())));
}

int CTesmarinApp::run(int argc, char** argv)
{
    // Help needs no display: it is answered before the GUI starts.
    QStringList plainArguments;
    for (int i = 1; i < argc; ++i)
        plainArguments.push_back(QString::fromLocal8Bit(argv[i]));
    const CommandLine plainLine = parseCommandLine(plainArguments);
    if (plainLine.version) {
        std::printf("tesmarin %s\n", TESMARIN_VERSION);
        return ExitOk;
    }
    if (plainLine.help) {
        const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QString();
        std::fputs(qPrintable(usageText(program)), stdout);
        return ExitOk;
    }

    // Qt's Wayland platform takes the launcher's token for its own first window.
    const QString activationToken = dbus::launcherActivationToken();
    QApplication application(argc, argv);
    // Wayland desktops find the program's desktop entry (its name and icon,
    // window activation) by the window's app id, which Qt takes from here.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tesmarin.Tesmarin"));
    // The program lives in the notification area: closing its window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    widgets::applyDarkLook(application);
    TerminationRequest termination;

    // Qt has taken its own options (-platform, -display, ...) by now.
    const CommandLine line = parseCommandLine(QApplication::arguments().mid(1));
    device::DeviceOptions options = device::deviceOptionsFromEnvironment();
    if (!takeOptions(line, options))
        return ExitUsage;

    // Paths, the settings, the language, then the two image locks, before the window.
    const platform::ModulePaths paths = platform::modulePaths();
    StoredLanguageChoice languageChoice;
    platform::ApplicationSettings applicationSettings;
    presentation::LanguageTexts texts(std::filesystem::path(paths.moduleFolder.toStdU16String()),
                                      languageChoice);
    warnOfMissingLanguageFile(texts);
    std::unique_ptr<model::ProfileImages> images = defaultImages();

    // Single instance: a second start opens the first, "/Kill" ends it.
    if (handedToRunningProgram(platform::startSwitches(line.switches), activationToken))
        return ExitOk;
    platform::InstanceControl instance(paths.moduleFileName);
    const platform::StartDecision decision = instance.start(line.switches);
    if (decision.outcome == platform::StartOutcome::EndProcess)
        return ExitOk;
    platform::startCompanion(paths);

    device::KeyboardLink link;
    const device::BindOutcome bound = link.open(options);
    if (!bound.ok)
        return endWith(QString::fromStdString(bound.message), ExitHidLibraryMissing);

    // Restore and Backup start where the profile files are.
    ui::DialogPrompter prompter([] {
        const std::filesystem::path folder = storage::profileFolder(documentsPath);
        return folder.empty() ? QString() : QString::fromStdU16String(folder.u16string());
    });
    // The instance that made the lock makes the names fresh: any left are a
    // crashed instance's.
    platform::NamedEvents namedEvents(platform::kNamedEventPrefix,
                                      decision.lock == platform::LockState::Created
                                          ? platform::ExistingEvents::Replace
                                          : platform::ExistingEvents::Open);
    ProgramSetup setup{paths, texts, applicationSettings, prompter, link, *images};
    setup.documents = documentsPath;
    setup.namedEvents = &namedEvents;
    const std::unique_ptr<platform::FocusWatch> focusWatch = sessionFocusWatch(paths.moduleFolder);
    setup.focusWatch = focusWatch.get();
    setup.rulesFile = autoswitch::rulesFileFromEnvironment();
    setup.ownWindows = ownWindows();
    takeInstance(setup, instance, decision);

    auto program = std::make_unique<MainProgram>(std::move(setup));
    if (!program->initialise()) {
        program->shutDown();
        return endWith(program->window().skinFailureMessage(), ExitSkinMissing);
    }
    // The key editor cannot show its pages without their pictures: better
    // said now than at the first click on a key.
    const QString missingPage = ui::Tesmarin_DlgComposite::missingPagePicture(paths.skinFolder);
    if (!missingPage.isEmpty()) {
        program->shutDown();
        return endWith(QStringLiteral("Cannot load the key editor's page picture %1.").arg(missingPage),
                       ExitSkinMissing);
    }
    auto service = publishSessionInterface(*program, link, *images, options, texts);
    startFollowingFocus(focusWatch.get());
    QObject::connect(&program->window(), &ui::CTesmarinDlg::exitFinished, &application,
                     &QCoreApplication::quit);
    QObject::connect(
        &program->window(), &ui::CTesmarinDlg::dialogFailed, &application,
        [](const QString& message) { QCoreApplication::exit(endWith(message, ExitSkinMissing)); });
    termination.endThrough(program->window());
    const int exitCode = application.exec();

    // No caller and no keyboard event reaches the window any more; then the
    // window, then the images and their locks.
    service.reset();
    program->shutDown();
    program.reset();
    images.reset();
    return exitCode;
}

} // namespace tesmarin::app
