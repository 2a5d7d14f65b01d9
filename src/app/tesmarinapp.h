#pragma once

// The application: start-up in its order, the single-instance rule, the main
// window's run and the exit. One object for the life of the process, on the
// UI thread.

#include <QStringList>

#include <string>

namespace tesmarin::app {

// Exit codes. A second start, "/Kill" and a normal exit end with 0.
enum ExitCode : int
{
    ExitOk = 0,
    ExitUsage = 1,             // a command-line option the program does not understand
    ExitHidLibraryMissing = 2, // the HID service library, one of its entries, or its initialisation
    ExitSkinMissing = 3,       // a window's background, shape, button or page picture
};

// What the command line asks for besides the start switches.
struct CommandLine
{
    bool help = false;
    bool version = false;
    std::string error;      // the first argument that is no option of the program
    QStringList switches;   // "/Kill" and "/Start" (any case), for the instance control
    QStringList deviceArgs; // --emulate[=FILE], --log-hid
};

CommandLine parseCommandLine(const QStringList& argumentsAfterProgramName);

// The text of --help.
QString usageText(const QString& programName);

class CTesmarinApp
{
public:
    // Runs the program: returns the process' exit code.
    int run(int argc, char** argv);
};

} // namespace tesmarin::app
