// tesmarinctl: the configuration of the keyboard from scripts.

#include "clicommand.h"
#include "devicecommands.h"
#include "emulatorcommands.h"
#include "filecommands.h"
#include "macrocommands.h"
#include "profilecommands.h"
#include "rulescommands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

using namespace tesmarin::cli;

namespace {

// The global options a command takes beyond --help.
enum Takes : unsigned
{
    // Bit flags combined with | in a command's `takes`, e.g. TakesJson | TakesKeyboard = 3;
    // checkLeftovers tests each bit against the global options given.
    TakesNothing = 0,
    TakesJson = 1,     // --json
    TakesKeyboard = 2, // --emulate, --log-hid
};

using DefineArguments = void (*)(CLI::App& command, CommandArguments& arguments);

// One row of kCommands. main registers it through addCommand, defines its arguments with `define`,
// and calls `run` when the parsed command line names it. A name with a space puts the command in
// the group named by its first word.
struct CommandDefinition
{
    const char* name; // "macro list": the command list of the group macro
    const char* description;
    // Completes the usage message "NAME expects EXPECTS", given for a missing, malformed or
    // surplus argument.
    const char* expects; // "one FILE", for usage errors
    // A set of Takes bits.
    unsigned takes;
    // Adds the command's own options and positionals, all bound to fields of the single
    // CommandArguments that every command shares.
    DefineArguments define;
    // Receives the global options and the parsed arguments; its return value becomes the process
    // exit code.
    CommandFunction run;
};

// The argument definition for the commands that take just a profile file.
void oneFile(CLI::App& command, CommandArguments& arguments)
{
    command.add_option("FILE", arguments.file, "the profile file")->required();
}

void defineLight(CLI::App& command, CommandArguments& arguments)
{
    LightingArguments& a = arguments.lighting;
    // Every field option here is optional. A value outside a CLI::Range fails validation, and main
    // turns that into the command's expects text.
    command.add_option("--profile", a.profile, "the profile to show or write, 1-3")->check(CLI::Range(1, 3));
    command.add_option("--mode", a.mode, "the lighting mode's id (one of the keyboard's modes)")
        ->check(CLI::Range(1, 255));
    command.add_option("--brightness", a.brightness, "0-4")->check(CLI::Range(0, 4));
    command.add_option("--speed", a.speed, "the keyboard's speed value, 0-4")->check(CLI::Range(0, 4));
    command.add_option("--direction", a.direction, "first or second")
        ->check(CLI::IsMember({"first", "second"}));
    // The parser gives this option no check, so the K=#RRGGBB form is left to the command.
    command.add_option("--colour", a.colours, "colour K (1-5) as K=#RRGGBB; may be given again");
    command.add_option("--user-slot", a.userSlot, "the mask the user mode shows, 0-9")
        ->check(CLI::Range(0, 9));
}

void defineMask(CLI::App& command, CommandArguments& arguments)
{
    LightingArguments& a = arguments.lighting;
    command.add_option("--profile", a.profile, "the profile, 1-3")->required()->check(CLI::Range(1, 3));
    command.add_option("--slot", a.slot, "the user-mode slot, 0-9")->required()->check(CLI::Range(0, 9));
    // The flag and option objects are kept so that exclusions can be declared: --all and --none
    // each exclude every other choice, while --light and --darken may be combined.
    CLI::Option* all = command.add_flag("--all", a.all, "light every key");
    CLI::Option* none = command.add_flag("--none", a.none, "darken every key");
    CLI::Option* light = command.add_option(
        "--light", a.light, "light these keys (English key names; a name of several keys lights them all)");
    CLI::Option* darken = command.add_option("--darken", a.darken, "darken these keys");
    all->excludes(none)->excludes(light)->excludes(darken);
    none->excludes(light)->excludes(darken);
}

// Profiles are numbered as the window and the keyboard number them; the
// keyboard's own numbers 0-2 are a common first guess.
#define kProfileHint " (profiles are numbered 1 to 3, as on the window and the keyboard)"

// The commands, in the order --help lists them.
const std::array kCommands{
    CommandDefinition{"new", "write a default profile file", "one FILE", TakesNothing, oneFile,
                      runNewCommand},
    CommandDefinition{"validate",
                      "check a profile file (exit 0 valid, 1 absent or invalid, 2 cannot be opened)",
                      "one FILE", TakesNothing, oneFile, runValidateCommand},
    CommandDefinition{"info", "show what a profile file holds", "one FILE", TakesJson, oneFile,
                      runInfoCommand},
    CommandDefinition{"export", "write a profile file's profiles and macros as readable JSON",
                      "a profile file and the JSON file to write", TakesNothing,
                      [](CLI::App& command, CommandArguments& arguments) {
                          // The JSON to write goes in `output`, the profile file to read in
                          // `file`.
                          command.add_option("FILE", arguments.file, "the profile file to read")->required();
                          command.add_option("OUT", arguments.output, "the JSON file to write")->required();
                      },
                      runExport},
    CommandDefinition{
        "import", "write a profile file from JSON written by export (checked first)",
        "a JSON file and the profile file to write", TakesNothing,
        [](CLI::App& command, CommandArguments& arguments) {
            // The JSON to read goes in `file` and the profile file to write in `output`, so
            // `output` is the profile file here.
            command.add_option("IN", arguments.file, "the JSON file to read")->required();
            command.add_option("FILE", arguments.output, "the profile file to write")->required();
        },
        runImport},
    CommandDefinition{"macro list", "show each macro's id, name, repeat count and number of events",
                      "one FILE", TakesJson, oneFile, runMacroList},
    CommandDefinition{
        "macro export", "write macro N of a profile file as a macro file to share",
        "a profile file, a macro id and the macro file to write", TakesNothing,
        [](CLI::App& command, CommandArguments& arguments) {
            command.add_option("FILE", arguments.file, "the profile file to read")->required();
            // The range keeps the id within 16 bits; whether a macro has that id is checked by
            // runMacroExport.
            command.add_option("N", arguments.macroId, "the macro's id (see macro list)")
                ->required()
                ->check(CLI::Range(0, 0xFFFF));
            command.add_option("OUT", arguments.macroFile, "the macro file to write")->required();
        },
        runMacroExport},
    CommandDefinition{
        "macro import", "add the macro of a macro file to a profile file, with the smallest free id",
        "a profile file and the macro file to read", TakesNothing,
        [](CLI::App& command, CommandArguments& arguments) {
            // The profile file that is read and then written goes in `file`, and the macro file in
            // `macroFile`, as runMacroImport uses them.
            command.add_option("FILE", arguments.file, "the profile file to add to")->required();
            command.add_option("IN", arguments.macroFile, "the macro file to read")->required();
        },
        runMacroImport},
    CommandDefinition{"status", "show the keyboards present, active profile, macro capacity and modes",
                      "no arguments", TakesJson | TakesKeyboard, [](CLI::App&, CommandArguments&) {},
                      runStatus},
    CommandDefinition{"switch", "make on-board profile N (1-3) active",
                      "one profile number, 1, 2 or 3" kProfileHint, TakesJson | TakesKeyboard,
                      [](CLI::App& command, CommandArguments& arguments) {
                          // Profiles are numbered from 1 on the command line. A 0 fails the range
                          // and gets the expects text, which carries kProfileHint.
                          command.add_option("N", arguments.profile, "the profile, 1, 2 or 3")
                              ->required()
                              ->check(CLI::Range(1, 3));
                      },
                      runSwitch},
    CommandDefinition{"backup", "read the keyboard's three profiles and macros into a profile file",
                      "one FILE", TakesJson | TakesKeyboard, oneFile, runBackup},
    CommandDefinition{"restore", "send a profile file's three profiles and macros to the keyboard",
                      "one FILE", TakesJson | TakesKeyboard, oneFile, runRestore},
    CommandDefinition{
        "light", "show each profile's lighting; with --profile N and field options, write those fields",
        "--profile 1-3" kProfileHint ", --mode ID, --brightness 0-4, --speed 0-4, --direction first|second, "
        "--colour K=#RRGGBB (K 1-5), --user-slot 0-9",
        TakesJson | TakesKeyboard, defineLight, runLight},
    CommandDefinition{"mask", "edit a user-mode key mask by key names and show its lit keys",
                      "--profile 1-3" kProfileHint
                      " --slot 0-9 and at most one of --all, --none, or --light/--darken KEY...",
                      TakesJson | TakesKeyboard, defineMask, runMask},
    CommandDefinition{"rules list",
                      "show the per-application rules, the profile of other applications, on/off",
                      "no arguments", TakesJson, [](CLI::App&, CommandArguments&) {}, runRulesList},
    CommandDefinition{
        "rules add", "add a rule at the end: while APP is in front the keyboard takes PROFILE (1-3)",
        "an application (app id, X11 class or instance, or executable name) and a profile 1-3" kProfileHint
        ", optionally --title PATTERN",
        TakesNothing,
        [](CLI::App& command, CommandArguments& arguments) {
            // APP and PROFILE are required positionals; --title is the only optional part.
            RulesArguments& a = arguments.rules;
            command
                .add_option("APP", a.application,
                            "the application: app id, X11 class or instance, or "
                            "executable name (case does not count)")
                ->required();
            command.add_option("PROFILE", a.profile, "the profile, 1, 2 or 3")
                ->required()
                ->check(CLI::Range(1, 3));
            command.add_option(
                "--title", a.title,
                "only while the window's title contains PATTERN (* any text, ? one character)");
        },
        runRulesAdd},
    CommandDefinition{"rules remove", "remove rule N (as rules list numbers them)", "one rule number N",
                      TakesNothing,
                      [](CLI::App& command, CommandArguments& arguments) {
                          // Rule numbers start at 1, as rules list shows them. The upper bound
                          // only limits what parses, and whether the rule exists is left to the
                          // command.
                          command.add_option("N", arguments.rules.position, "the rule's number")
                              ->required()
                              ->check(CLI::Range(1, 100000));
                      },
                      runRulesRemove},
    CommandDefinition{"rules move", "move rule N to place TO (the first rule that matches wins)",
                      "a rule number N and its new place TO", TakesNothing,
                      [](CLI::App& command, CommandArguments& arguments) {
                          command.add_option("N", arguments.rules.position, "the rule's number")
                              ->required()
                              ->check(CLI::Range(1, 100000));
                          command.add_option("TO", arguments.rules.to, "its new place")
                              ->required()
                              ->check(CLI::Range(1, 100000));
                      },
                      runRulesMove},
    CommandDefinition{"rules default", "the profile for applications without a rule: stay, or 1-3",
                      "stay, or a profile 1, 2 or 3" kProfileHint, TakesNothing,
                      [](CLI::App& command, CommandArguments& arguments) {
                          // Kept as text so that "stay" and the three numbers pass through one
                          // member check.
                          command.add_option("PROFILE", arguments.rules.defaultProfile, "stay, 1, 2 or 3")
                              ->required()
                              ->check(CLI::IsMember({"stay", "1", "2", "3"}));
                      },
                      runRulesDefault},
    CommandDefinition{"rules on", "let the keyboard follow the application in front", "no arguments",
                      TakesNothing, [](CLI::App&, CommandArguments&) {}, runRulesOn},
    CommandDefinition{"rules off", "stop following the application in front", "no arguments", TakesNothing,
                      [](CLI::App&, CommandArguments&) {}, runRulesOff},
    CommandDefinition{"focus",
                      "show what the running program sees as the window in front (app id, class, instance, "
                      "title) and the backend; --watch: each change",
                      "no arguments but --watch", TakesJson,
                      [](CLI::App& command, CommandArguments& arguments) {
                          // --watch is the only option of its own; --json comes from the globals
                          // through TakesJson.
                          command.add_flag("--watch", arguments.rules.watch,
                                           "keep showing each change until the program ends");
                      },
                      runFocus},
    CommandDefinition{"emulator unplug", "unplug the emulated keyboard of the program running on STATE_FILE",
                      "no arguments", TakesKeyboard, [](CLI::App&, CommandArguments&) {}, runEmulatorUnplug},
    CommandDefinition{
        "emulator plug",
        "plug the emulated keyboard back in (a keyboard left in its update mode starts normally)",
        "no arguments", TakesKeyboard, [](CLI::App&, CommandArguments&) {}, runEmulatorPlug},
    CommandDefinition{"emulator press",
                      "press a key the keyboard handles by itself: bank (G-key bank A/B), lighting, "
                      "record-start, record-end",
                      "one KEY: bank, lighting, record-start or record-end", TakesKeyboard,
                      [](CLI::App& command, CommandArguments& arguments) {
                          // The member check limits KEY to the four names the description lists.
                          command
                              .add_option("KEY", arguments.key, "bank, lighting, record-start or record-end")
                              ->required()
                              ->check(CLI::IsMember({"bank", "lighting", "record-start", "record-end"}));
                      },
                      runEmulatorPress},
};

// Groups of commands ("macro list"), in the order --help lists them.
struct GroupDefinition
{
    const char* name;
    const char* description;
};
// addCommand looks a group's description up here when it creates the group, by the first word of a
// command's name.
const std::array kGroups{
    GroupDefinition{"macro", "list the macros of a profile file, export one to a macro file or import one"},
    GroupDefinition{"rules", "the per-application rules: list, add, remove, move, default, on, off"},
    GroupDefinition{"emulator",
                    "act as the emulated keyboard of a running program (with --emulate=STATE_FILE)"},
};

// The global options, each defined once on the tool; the commands pass
// what they do not know on to it, so the options go before or after the command.
struct GlobalDefinitions
{
    // Kept so their count() can be read after parsing: checkLeftovers refuses one the command does
    // not take, and main applies --emulate and --log-hid.
    CLI::Option* json = nullptr;
    CLI::Option* emulate = nullptr;
    CLI::Option* logHid = nullptr;
    // The text after --emulate=, or empty when the flag is given on its own.
    std::string stateFile;
};

void defineGlobalOptions(CLI::App& app, GlobalOptions& options, GlobalDefinitions& definitions)
{
    // TESMARIN_VERSION must expand to a string literal, since it is joined to the text by literal
    // concatenation.
    app.set_version_flag("--version", "tesmarinctl " TESMARIN_VERSION, "show the version and exit");
    app.set_help_flag("-h,--help", "show this help (or a command's) and exit");
    definitions.json = app.add_flag("--json", options.json, "print results as JSON");
    // The "{}" in the name gives the flag an empty default value, so both --emulate and
    // --emulate=FILE are accepted. option_text supplies the text HelpFormatter shows for it.
    definitions.emulate = app.add_flag("--emulate{}", definitions.stateFile,
                                       "use the emulated keyboard (its memory kept in STATE_FILE)")
                              ->option_text("[=STATE_FILE]");
    // disable_flag_override keeps the flag from taking a value after "=".
    definitions.logHid = app.add_flag("--log-hid")
                             ->description("print every frame exchanged with the keyboard on stderr")
                             ->disable_flag_override();
}

// Help that shows "--emulate[=STATE_FILE]" for the flag whose value follows '='.
class HelpFormatter final : public CLI::Formatter
{
public:
    // Drops any "{...}" part from the name CLI11 formats, e.g. "--emulate{}" becomes "--emulate",
    // so that the option text can follow it.
    std::string make_option_name(const CLI::Option* option, bool positional) const override
    {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        if (const std::size_t open = name.find('{'); open != std::string::npos)
            name.erase(open, name.find('}', open) - open + 1);
        return name;
    }
    // An option with its own option_text shows that text in place of what CLI11 would list; only
    // --emulate sets one.
    std::string make_option_opts(const CLI::Option* option) const override
    {
        return option->get_option_text().empty() ? CLI::Formatter::make_option_opts(option)
                                                 : option->get_option_text();
    }
};

// The global options a command takes, for its help.
std::string takenOptionsText(unsigned takes)
{
    // Builds each command's help footer. E.g. TakesJson | TakesKeyboard gives "It also takes
    // --json --emulate[=STATE_FILE] --log-hid (see tesmarinctl --help).", and TakesNothing an
    // empty footer.
    std::string text;
    if (takes & TakesJson)
        text += " --json";
    if (takes & TakesKeyboard)
        text += " --emulate[=STATE_FILE] --log-hid";
    return text.empty() ? std::string() : "It also takes" + text + " (see tesmarinctl --help).";
}

// `command`: the command or group whose help to point to; empty: the tool's.
int usageError(const std::string& message, const std::string& command)
{
    // E.g. message "x" for command "macro list" prints "tesmarinctl: x (see tesmarinctl macro list
    // --help)"; every usage error returns ExitUsage.
    const std::string help = command.empty() ? "--help" : "tesmarinctl " + command + " --help";
    std::fprintf(stderr, "tesmarinctl: %s (see %s)\n", message.c_str(), help.c_str());
    return ExitUsage;
}

int usageError(const std::string& message, const CommandDefinition* command)
{
    // A null command points to the tool's own help.
    return usageError(message, command ? std::string(command->name) : std::string());
}

// "-x" or "--x", but not "-" (standard input) nor a negative number.
bool looksLikeOption(const std::string& argument)
{
    // E.g. "-5" is not taken for an option, while "--json" and "-x" are; a lone "-" is not either.
    return argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9');
}

// The command line's command: "info", or a group's "macro list".
std::string chosenName(const CLI::App& app)
{
    // Follows the first chosen subcommand at each level, joining the names with spaces, e.g.
    // "macro" then "list". The result is empty when no command was given.
    std::string name;
    for (const CLI::App* chosen = &app; !chosen->get_subcommands().empty();) {
        chosen = chosen->get_subcommands().front();
        name += (name.empty() ? "" : " ") + chosen->get_name();
    }
    return name;
}

const CommandDefinition* chosenCommand(const CLI::App& app)
{
    // Matches on the full joined name, so a group given alone, such as "macro", matches no row and
    // yields null.
    const std::string name = chosenName(app);
    for (const CommandDefinition& c : kCommands) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

// A group named without one of its commands: what it expects instead.
std::string groupExpects(const std::string& group)
{
    // Collects, in kCommands order, the commands whose name starts with the group and a space.
    // E.g. "rules" gives list, add, remove, move, default, on, off.
    std::string commands;
    for (const CommandDefinition& c : kCommands) {
        const std::string_view name = c.name;
        if (name.starts_with(group + " "))
            commands += (commands.empty() ? "" : ", ") + std::string(name.substr(group.size() + 1));
    }
    return group + " expects one of its commands: " + commands;
}

// Adds a command, and its group on the group's first command.
CLI::App* addCommand(CLI::App& app, const CommandDefinition& c)
{
    // A name without a space is a top-level command; otherwise the text before the space names its
    // group.
    const std::string_view name = c.name;
    const std::size_t space = name.find(' ');
    // Listed under "Commands:" in --help (the packaging checks that the man page has each).
    if (space == std::string_view::npos)
        return app.add_subcommand(c.name, c.description)->group("Commands");
    const std::string group(name.substr(0, space));
    // A group is created on its first command in kCommands and found again for each later one.
    const auto found = app.get_subcommands([&](CLI::App* sub) { return sub->get_name() == group; });
    CLI::App* parent = found.empty() ? nullptr : found.front();
    if (!parent) {
        const auto definition = std::find_if(kGroups.begin(), kGroups.end(),
                                             [&](const GroupDefinition& g) { return group == g.name; });
        parent = app.add_subcommand(group, definition->description)->group("Commands");
        // fallthrough and allow_extras on the group let global options and stray words given after
        // it reach the tool, as on each command.
        parent->fallthrough()->allow_extras()->footer("See tesmarinctl " + group + " COMMAND --help.");
    }
    // Added under its group, with the name's second word as its own name.
    return parent->add_subcommand(std::string(name.substr(space + 1)), c.description)->group("Commands");
}

// Whatever the parser left over, and global options the command has no use for.
int checkLeftovers(const CLI::App& app, const CommandDefinition* command, const GlobalDefinitions& globals)
{
    // remaining(true) also gathers what the chosen subcommands left unparsed.
    const std::vector<std::string> rest = app.remaining(true);
    if (!rest.empty()) {
        // An unknown option is reported first. Otherwise a leftover word is an unknown command
        // when none was chosen, or a surplus argument of the chosen one.
        if (looksLikeOption(rest.front()))
            return usageError("unknown option '" + rest.front() + "'" +
                                  (command ? std::string(" for ") + command->name : std::string()),
                              command);
        if (!command)
            return usageError("unknown command '" + rest.front() + "'", chosenName(app));
        return usageError(std::string(command->name) + " expects " + command->expects, command);
    }
    // Without a command there are no per-command options to check; main deals with that case after
    // this returns.
    if (!command)
        return ExitOk;
    const auto refuse = [command](const char* option) {
        return usageError(std::string("unknown option '") + option + "' for " + command->name, command);
    };
    // Global options are defined on the tool so they parse anywhere on the line, so a command that
    // does not take one must refuse it here, by its count.
    if (globals.json->count() > 0 && !(command->takes & TakesJson))
        return refuse("--json");
    if (globals.emulate->count() > 0 && !(command->takes & TakesKeyboard))
        return refuse("--emulate");
    if (globals.logHid->count() > 0 && !(command->takes & TakesKeyboard))
        return refuse("--log-hid");
    return ExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    // Device options start from the environment; --emulate and --log-hid, applied after parsing,
    // override them.
    GlobalOptions options;
    options.device = tesmarin::device::deviceOptionsFromEnvironment();
    CommandArguments arguments;

    CLI::App app("Configures the keyboard and its profile files from the command line.", "tesmarinctl");
    GlobalDefinitions globals;
    defineGlobalOptions(app, options, globals);
    // Extras are allowed so that leftovers reach checkLeftovers, which reports them with the
    // command's expects text.
    app.allow_extras();
    // Zero or one command, so a bare tesmarinctl parses without error and gets the help on stderr
    // below.
    app.require_subcommand(0, 1);
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    // Every command is built before parsing, with its arguments bound to the one CommandArguments;
    // only the chosen command's run reads them.
    for (const CommandDefinition& c : kCommands) {
        CLI::App* command = addCommand(app, c);
        command->fallthrough()->allow_extras()->footer(takenOptionsText(c.takes));
        c.define(*command, arguments);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return ExitOk;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return ExitOk;
    } catch (const CLI::ParseError& error) {
        // chosenCommand sees the subcommands reached before the error. It may be null, and then
        // the library's own message is shown.
        const CommandDefinition* command = chosenCommand(app);
        // A missing or malformed argument of a command: say what it expects.
        if (command && (dynamic_cast<const CLI::RequiredError*>(&error) ||
                        dynamic_cast<const CLI::ValidationError*>(&error) ||
                        dynamic_cast<const CLI::ConversionError*>(&error)))
            return usageError(std::string(command->name) + " expects " + command->expects, command);
        return usageError(error.what(), command);
    }

    const CommandDefinition* command = chosenCommand(app);
    if (const int leftovers = checkLeftovers(app, command, globals); leftovers != ExitOk)
        return leftovers;
    // A group named without its command, e.g. "tesmarinctl macro", gets the list of that group's
    // commands.
    if (!command && !chosenName(app).empty())
        return usageError(groupExpects(chosenName(app)), chosenName(app));
    // No command at all: help goes to stderr with the usage exit code, unlike --help, which prints
    // to stdout and exits with ExitOk.
    if (!command) {
        std::fputs(app.help().c_str(), stderr);
        return ExitUsage;
    }
    // --emulate and --log-hid are applied only now, after checkLeftovers has refused them for
    // commands that do not take them.
    if (globals.emulate->count() > 0) {
        options.device.library = tesmarin::device::HidLibraryKind::Emulated;
        options.device.stateFile = globals.stateFile;
    }
    if (globals.logHid->count() > 0)
        options.device.logging = tesmarin::device::HidLogging::On;
    return command->run(options, arguments);
}
