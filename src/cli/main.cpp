// tesmarinctl: the configuration of the keyboard from scripts.

#include "clicommand.h"
#include "devicecommands.h"
#include "filecommands.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

using namespace tesmarin::cli;

namespace {

// The commands, in the order --help lists them.
constexpr std::array kCommands{
    CliCommand{"new", "new FILE", "write a default profile file", runNewCommand},
    CliCommand{"validate", "validate FILE",
               "check a profile file (exit 0 valid, 1 absent or invalid, 2 cannot be opened)",
               runValidateCommand},
    CliCommand{"info", "info FILE [--json]", "show what a profile file holds", runInfoCommand},
    CliCommand{"status", "status", "show the keyboards present, active profile, macro capacity and modes",
               runStatus},
    CliCommand{"switch", "switch N", "make on-board profile N (0-2) active", runSwitch},
    CliCommand{"backup", "backup FILE", "read the keyboard's three profiles and macros into a profile file",
               runBackup},
    CliCommand{"restore", "restore FILE", "send a profile file's three profiles and macros to the keyboard",
               runRestore},
};

void printHelp(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: tesmarinctl [OPTIONS] COMMAND [ARGS]\n\n"
                 "Configures the keyboard and its profile files from the command line.\n\n"
                 "Options:\n"
                 "  -h, --help     show this help and exit\n"
                 "  --version      show the version and exit\n"
                 "  --json         print results as JSON\n"
                 "%.*s",
                 int(tesmarin::device::kDeviceOptionsHelp.size()),
                 tesmarin::device::kDeviceOptionsHelp.data());
    if (!kCommands.empty()) {
        std::fprintf(out, "\nCommands:\n");
        for (const CliCommand& c : kCommands)
            std::fprintf(out, "  %-24.*s %.*s\n", int(c.synopsis.size()), c.synopsis.data(),
                         int(c.description.size()), c.description.data());
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    GlobalOptions options;
    options.device = tesmarin::device::deviceOptionsFromEnvironment();
    std::size_t i = 0;
    for (; i < args.size() && args[i].starts_with("-"); ++i) {
        if (args[i] == "-h" || args[i] == "--help") {
            printHelp(stdout);
            return ExitOk;
        }
        if (args[i] == "--json") {
            options.json = true;
            continue;
        }
        if (args[i] == "--version") {
            std::printf("tesmarinctl 0.1.0\n");
            return ExitOk;
        }
        if (const auto match = tesmarin::device::takeDeviceOption(args[i], options.device);
            match == tesmarin::device::OptionMatch::Taken)
            continue;
        std::fprintf(stderr, "tesmarinctl: unknown option '%.*s' (see --help)\n", int(args[i].size()),
                     args[i].data());
        return ExitUsage;
    }
    if (i == args.size()) {
        printHelp(stderr);
        return ExitUsage;
    }
    for (const CliCommand& c : kCommands) {
        if (c.name == args[i])
            return c.run(options, std::span(args).subspan(i + 1));
    }
    std::fprintf(stderr, "tesmarinctl: unknown command '%.*s' (see --help)\n", int(args[i].size()),
                 args[i].data());
    return ExitUsage;
}
