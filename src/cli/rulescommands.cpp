/*
 * Implements the rules and focus commands of the command line. Every rule change goes through
 * change: reachProgram looks for the running program on the session bus, and if one answers, the
 * change is sent to it as a BusManager call. If none runs, editFile applies the same change, given
 * as an Edit function, to the rules file under a file lock. If a program runs but cannot be
 * reached, the command is refused without touching the file. Listing reads from the same two
 * sources, while focus needs the program and has no file to fall back on.
 */
#include "rulescommands.h"

#include "busmanager.h"
#include "jsonoutput.h"

#include "autoswitch/rulesfile.h"
#include "model/filelock.h"
#include "platform/instanceprobe.h"

#include <cstdio>
#include <functional>
#include <string>

namespace tesmarin::cli {

namespace {

using Edit = std::function<std::string(autoswitch::RuleSet&)>;

// The running program's manager, or none. A program that runs but cannot
// be reached would overwrite the file with its own rules: refused.
int reachProgram(std::unique_ptr<BusManager>& manager)
{
    manager = BusManager::find();
    // probeInstance is asked only when find returns no manager, so a reachable program never needs
    // the probe.
    if (!manager && platform::probeInstance().running) {
        printError("the Tesmarin program is running and keeps the rules, and it cannot be reached on the "
                   "session bus; close it first");
        return ExitUnavailable;
    }
    return ExitOk;
}

int busOutcome(const BusResult& result)
{
    // The result's own exit code is returned either way; its message is printed only on failure.
    if (!result.ok())
        printError(result.message);
    return result.exitCode();
}

void tellKeptAside(const std::string& kept)
{
    // An empty name means no file was set aside, so nothing is printed.
    if (!kept.empty())
        std::printf("The rules file could not be read; it was kept as %s\n", kept.c_str());
}

// Changes the rules' file itself, locked against other users of it.
int editFile(const Edit& edit)
{
    const std::filesystem::path file = autoswitch::rulesFileFromEnvironment();
    // Failing here happens before any folder is created or any lock is taken.
    if (file.empty()) {
        printError("there is no configuration folder to keep the rules in (HOME is not set)");
        return ExitFailure;
    }
    model::FileLock lock;
    std::string error;
    std::error_code made;
    // The folder is made before the lock is taken; its error code is not looked at, so a failure
    // here does not stop the command by itself.
    std::filesystem::create_directories(file.parent_path(), made);
    if (!lock.acquire(file, error)) {
        printError(error);
        return ExitUnavailable;
    }
    // Only the rules of the load are used: editing starts from whatever rules loadRulesFile
    // returns, and if saving sets the old file aside, tellKeptAside reports it below.
    autoswitch::RuleSet rules = autoswitch::loadRulesFile(file).rules;
    // A non-empty string is the edit's reason for refusing; the file is then left unsaved and the
    // exit is ExitUsage.
    if (error = edit(rules); !error.empty()) {
        printError(error);
        return ExitUsage;
    }
    const autoswitch::SavedRules saved = autoswitch::saveRulesFile(file, rules);
    if (!saved.saved) {
        printError(saved.error);
        return ExitFailure;
    }
    tellKeptAside(saved.keptAside.string());
    return ExitOk;
}

// Through the program while it runs, else in the file.
int change(const std::function<BusResult(BusManager&)>& onBus, const Edit& inFile)
{
    std::unique_ptr<BusManager> manager;
    if (const int refused = reachProgram(manager); refused != ExitOk)
        return refused;
    if (!manager)
        return editFile(inFile);
    // keptAside is read before and after the call so that a file set aside earlier is not reported
    // again; only a new name after a successful call is printed.
    const std::string keptBefore = manager->keptAside();
    const int outcome = busOutcome(onBus(*manager));
    if (const std::string kept = manager->keptAside(); outcome == ExitOk && kept != keptBefore)
        tellKeptAside(kept);
    return outcome;
}

void printRules(const autoswitch::RuleSet& rules)
{
    std::printf("following: %s\n", rules.enabled ? "on" : "off");
    // The temporary strings built for c_str live until the end of the printf statement, so their
    // pointers stay valid for the call.
    std::printf("other applications: %s\n",
                rules.defaultProfile == autoswitch::kStay
                    ? "the profile stays as it is"
                    : ("profile " + std::to_string(rules.defaultProfile)).c_str());
    // Rules are listed from 1, the same numbers that remove and move take.
    for (std::size_t i = 0; i < rules.rules.size(); ++i) {
        const autoswitch::Rule& rule = rules.rules[i];
        // A rule without a title prints no title part at all.
        std::printf("%zu. %s%s -> profile %d\n", i + 1, jsonQuoted(rule.application).c_str(),
                    rule.title.empty() ? "" : (" title " + jsonQuoted(rule.title)).c_str(), rule.profile);
    }
}

} // namespace

int runRulesList(const GlobalOptions& options, const CommandArguments&)
{
    std::unique_ptr<BusManager> manager;
    // The same reachProgram check as in change, so a running program that cannot be reached stops
    // the listing too.
    if (const int refused = reachProgram(manager); refused != ExitOk)
        return refused;
    autoswitch::RuleSet rules;
    if (manager) {
        const auto fromBus = manager->rules();
        if (!fromBus) {
            printError("the program did not tell its rules");
            return ExitFailure;
        }
        rules = *fromBus;
    } else {
        const autoswitch::LoadedRules loaded =
            autoswitch::loadRulesFile(autoswitch::rulesFileFromEnvironment());
        // Only Damaged stops the listing; any other result lists whatever rules the load returned.
        if (loaded.result == autoswitch::RulesLoad::Damaged) {
            printError(loaded.error);
            return ExitFailure;
        }
        rules = loaded.rules;
    }
    if (options.json)
        std::fputs(autoswitch::rulesToJson(rules).c_str(), stdout);
    else
        printRules(rules);
    return ExitOk;
}

int runRulesAdd(const GlobalOptions&, const CommandArguments& arguments)
{
    const RulesArguments& a = arguments.rules;
    const autoswitch::Rule rule{a.application, a.title, a.profile};
    // position is passed to the bus call and set by the file edit, whichever path runs, and is
    // printed only on success.
    unsigned position = 0;
    const int outcome = change([&](BusManager& manager) { return manager.addRule(rule, position); },
                               [&](autoswitch::RuleSet& rules) {
                                   // Set before insertRule appends at the end, so it is the number
                                   // the new rule takes: with 3 rules it is 4.
                                   position = unsigned(rules.rules.size() + 1);
                                   return autoswitch::insertRule(rules, rule, rules.rules.size());
                               });
    if (outcome == ExitOk)
        std::printf("added rule %u\n", position);
    return outcome;
}

int runRulesRemove(const GlobalOptions&, const CommandArguments& arguments)
{
    // Positions arrive numbered from 1. The bus gets them unchanged, while the file edit subtracts
    // 1, so position 2 becomes index 1; position 0 becomes size_t(-1) there.
    const int n = arguments.rules.position;
    return change(
        [n](BusManager& manager) { return manager.removeRule(unsigned(n)); },
        [n](autoswitch::RuleSet& rules) { return autoswitch::removeRule(rules, std::size_t(n - 1)); });
}

int runRulesMove(const GlobalOptions&, const CommandArguments& arguments)
{
    const int from = arguments.rules.position;
    const int to = arguments.rules.to;
    return change([=](BusManager& manager) { return manager.moveRule(unsigned(from), unsigned(to)); },
                  [=](autoswitch::RuleSet& rules) {
                      return autoswitch::moveRule(rules, std::size_t(from - 1), std::size_t(to - 1));
                  });
}

int runRulesDefault(const GlobalOptions&, const CommandArguments& arguments)
{
    const std::string& chosen = arguments.rules.defaultProfile;
    // The word stay selects kStay; any other text is read as a profile number with stoi.
    const int profile = chosen == "stay" ? autoswitch::kStay : std::stoi(chosen);
    return change(
        [profile](BusManager& manager) { return manager.setDefaultProfile(profile); },
        [profile](autoswitch::RuleSet& rules) { return autoswitch::setDefaultProfile(rules, profile); });
}

int runRulesOn(const GlobalOptions&, const CommandArguments&)
{
    return change([](BusManager& manager) { return manager.setAutoSwitch(true); },
                  [](autoswitch::RuleSet& rules) {
                      rules.enabled = true;
                      return std::string();
                  });
}

int runRulesOff(const GlobalOptions&, const CommandArguments&)
{
    return change([](BusManager& manager) { return manager.setAutoSwitch(false); },
                  [](autoswitch::RuleSet& rules) {
                      rules.enabled = false;
                      return std::string();
                  });
}

int runFocus(const GlobalOptions& options, const CommandArguments& arguments)
{
    // Unlike rule changes, there is no file to fall back on, so without the program the command
    // fails.
    const std::unique_ptr<BusManager> manager = BusManager::find();
    if (!manager) {
        printError("the Tesmarin program is not running (or cannot be reached on the session bus): only it "
                   "follows the window in front");
        return ExitUnavailable;
    }
    // One printer serves both the single answer and watch mode; the fflush makes each report
    // appear at once even when stdout is a pipe.
    const auto print = [&options](const BusFocus& focus) {
        if (options.json) {
            std::fputs(oneLineJson(Json{{"seen", focus.seen},
                                        {"app_id", focus.appId},
                                        {"class", focus.wmClass},
                                        {"instance", focus.wmInstance},
                                        {"title", focus.title},
                                        {"backend", focus.backend},
                                        {"failure", focus.failure}})
                           .c_str(),
                       stdout);
        } else {
            std::printf("backend: %s\n", focus.backend.empty() ? "none" : focus.backend.c_str());
            if (!focus.failure.empty())
                std::printf("failure: %s\n", focus.failure.c_str());
            if (!focus.seen)
                std::printf("window: none seen\n");
            else
                std::printf("app id: %s\nclass: %s\ninstance: %s\ntitle: %s\n",
                            jsonQuoted(focus.appId).c_str(), jsonQuoted(focus.wmClass).c_str(),
                            jsonQuoted(focus.wmInstance).c_str(), jsonQuoted(focus.title).c_str());
        }
        std::fflush(stdout);
    };
    if (arguments.rules.watch) {
        // In watch mode the printer is handed to watchFocus instead of being called here.
        if (!manager->watchFocus(print)) {
            printError("cannot follow the program's changes on the session bus");
            return ExitFailure;
        }
        return ExitOk;
    }
    const auto focus = manager->focus();
    if (!focus) {
        printError("the program did not tell what it sees");
        return ExitFailure;
    }
    print(*focus);
    return ExitOk;
}

} // namespace tesmarin::cli
