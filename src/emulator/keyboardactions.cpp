/*
 * Passes keyboard actions from other processes to a running emulator through a folder of small
 * files beside its state file. postAction writes one file per action, holding the action word and
 * a line feed, under a name that begins with the time. takeActions lists the folder, reads its
 * action files in name order, deletes each, and returns the actions whose files it removed.
 * ActionWatch calls takeActions once per interval on its own thread and hands each action to its
 * callback, such as performAction, which maps plug and unplug to service calls and key actions to
 * consumer event codes.
 */
#include "emulator/keyboardactions.h"

#include "emulator/emulatedservice.h"
#include "model/atomicfile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

namespace tesmarin::emulator {

namespace {

struct ActionName
{
    KeyboardAction action;
    std::string_view word;
    std::uint16_t consumerCode; // 0: not a key
};

// One table serves word lookup in both directions, pressWords(), and the codes performAction
// injects; a code of 0 marks plug and unplug.
constexpr std::array kActions{
    ActionName{KeyboardAction::Unplug, "unplug", 0},
    ActionName{KeyboardAction::Plug, "plug", 0},
    ActionName{KeyboardAction::BankKey, "bank", 0x02FF},
    ActionName{KeyboardAction::LightingKey, "lighting", 0x0401},
    ActionName{KeyboardAction::RecordingStart, "record-start", 0x1811},
    ActionName{KeyboardAction::RecordingEnd, "record-end", 0x1810},
};

constexpr std::string_view kSuffix = ".action";
// The longest word, with room for a line end; more is not an action.
constexpr std::size_t kMostBytes = 16;

const ActionName& nameOf(KeyboardAction action)
{
    return *std::find_if(kActions.begin(), kActions.end(),
                         [action](const ActionName& name) { return name.action == action; });
}

// Names sort in posting order: the time, then a counter and a random part
// that keep two posts of one moment apart.
std::string newActionName()
{
    // The counter is shared by all threads of the process; each thread seeds its own generator
    // once.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char name[64];
    // Zero padding makes text order follow time order: a count of 1234 nanoseconds becomes
    // 00000000000000001234, followed by the counter modulo 1000000 in six digits and the random
    // value in eight hex digits.
    std::snprintf(name, sizeof name, "%020lld-%06u-%08x", static_cast<long long>(now), counter++ % 1000000u,
                  unsigned(random()));
    return std::string(name) + std::string(kSuffix);
}

std::optional<KeyboardAction> readAction(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::array<char, kMostBytes + 1> bytes{};
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // gcount() is 0 for a missing or unreadable file, giving an empty word that matches no action;
    // only one trailing line feed is stripped, so text ending in \r\n is no action.
    std::string_view text(bytes.data(), std::size_t(in.gcount()));
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return actionOfWord(text);
}

} // namespace

std::string_view actionWord(KeyboardAction action)
{
    return nameOf(action).word;
}

std::optional<KeyboardAction> actionOfWord(std::string_view word)
{
    for (const ActionName& name : kActions)
        if (name.word == word)
            return name.action;
    return std::nullopt;
}

std::vector<std::string_view> pressWords()
{
    std::vector<std::string_view> words;
    for (const ActionName& name : kActions)
        if (name.consumerCode != 0)
            words.push_back(name.word);
    return words;
}

std::filesystem::path actionFolder(const std::filesystem::path& stateFile)
{
    // Every process finds the same folder, however it was given the file.
    std::error_code code;
    // weakly_canonical makes relative and absolute spellings of the state file agree; += extends
    // the last name, so state.json gives the sibling folder state.json.actions.
    std::filesystem::path folder = std::filesystem::weakly_canonical(stateFile, code);
    if (code)
        folder = stateFile;
    folder += ".actions";
    return folder;
}

std::filesystem::path postAction(const std::filesystem::path& stateFile, KeyboardAction action,
                                 std::string& error)
{
    const std::filesystem::path folder = actionFolder(stateFile);
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        error = folder.string() + ": " + code.message();
        return {};
    }
    std::filesystem::path file = folder / newActionName();
    std::string text(actionWord(action));
    text += '\n';
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // On success the new file's path is returned; on failure an empty path, with the path and
    // system message put in error.
    if (!model::writeFileAtomically(file, std::span(bytes, text.size()), code)) {
        error = file.string() + ": " + code.message();
        return {};
    }
    return file;
}

std::vector<KeyboardAction> takeActions(const std::filesystem::path& stateFile)
{
    std::vector<KeyboardAction> actions;
    std::error_code code;
    std::vector<std::filesystem::path> files;
    // A missing folder sets code when the iterator is built, so the loop does not run and nothing
    // is returned.
    for (std::filesystem::directory_iterator it(actionFolder(stateFile), code), end; !code && it != end;
         it.increment(code)) {
        const std::string name = it->path().filename().string();
        // The writer's temporary files end otherwise, and are left to it.
        if (name.size() > kSuffix.size() && name.ends_with(kSuffix))
            files.push_back(it->path());
    }
    // All files sit in one folder, so sorting paths sorts names, and so posting times.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        std::optional<KeyboardAction> action;
        if (std::filesystem::is_regular_file(file, code))
            action = readAction(file);
        // Taken or not, it goes: a file that is no action would come back every time.
        if (std::filesystem::remove(file, code) && action)
            actions.push_back(*action);
    }
    return actions;
}

void performAction(EmulatedService& service, KeyboardAction action)
{
    switch (action) {
    case KeyboardAction::Unplug:
        service.unplug();
        return;
    case KeyboardAction::Plug:
        service.plug();
        return;
    default:
        service.injectConsumerEvent(nameOf(action).consumerCode);
        return;
    }
}

ActionWatch::ActionWatch(std::filesystem::path stateFile, Perform perform, std::chrono::milliseconds interval)
    : m_stateFile(std::move(stateFile)), m_perform(std::move(perform)),
      m_thread([this, interval] { run(interval); })
{
}

ActionWatch::~ActionWatch()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the wait in run() cannot miss it between testing the predicate
        // and sleeping.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // An empty mailbox goes with the keyboard; one holding posts stays.
    std::error_code code;
    std::filesystem::remove(actionFolder(m_stateFile), code);
}

void ActionWatch::run(std::chrono::milliseconds interval)
{
    std::unique_lock lock(m_mutex);
    // wait_for with a predicate returns false only after a whole interval passes without a stop,
    // so each round follows a full interval; true ends the thread.
    while (!m_wake.wait_for(lock, interval, [this] { return m_stop; })) {
        // The lock is released while files are taken and callbacks run, so the destructor can set
        // m_stop meanwhile; it is seen once the current round ends.
        lock.unlock();
        for (KeyboardAction action : takeActions(m_stateFile))
            m_perform(action);
        lock.lock();
    }
}

} // namespace tesmarin::emulator
