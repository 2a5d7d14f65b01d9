#pragma once

// What the emulated keyboard does by itself (it is unplugged and plugged in
// again, a key that the keyboard handles on its own is pressed), asked for by
// another process: the process that serves the emulated keyboard watches a
// mailbox folder beside its state file, "<state file>.actions", and performs
// each action posted there, oldest first. Each action is a small file of its
// own, written whole (temporary file and rename), so a reader never sees half
// of one; the reader removes each file it has taken, which tells the poster
// that the action was done.
//
// The mailbox is outside input: any process of the user can write it. Only
// files named as postAction names them are read, at most a few bytes of
// each, and anything but one known action word is removed unread.
//
// Thread-safe; no exception leaves these functions.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tesmarin::emulator {

class EmulatedService;

enum class KeyboardAction
{
    Unplug,
    Plug,
    BankKey,        // consumer code 0x02FF: the G keys switch between bank A and B
    LightingKey,    // 0x0401: the keyboard changes its lighting by itself
    RecordingStart, // 0x1811: the keyboard's macro-record key, recording on
    RecordingEnd,   // 0x1810: recording off
};

// "unplug", "plug", "bank", "lighting", "record-start", "record-end".
std::string_view actionWord(KeyboardAction action);
std::optional<KeyboardAction> actionOfWord(std::string_view word);
// The words a person may give `press` (the keys), for usage texts.
std::vector<std::string_view> pressWords();

std::filesystem::path actionFolder(const std::filesystem::path& stateFile);

// Posts the action for the process serving the keyboard of `stateFile`.
// Returns the action's file (to wait for its removal), empty with `error`
// when it cannot be written.
std::filesystem::path postAction(const std::filesystem::path& stateFile, KeyboardAction action,
                                 std::string& error);
// The actions posted so far, oldest first; their files are removed.
std::vector<KeyboardAction> takeActions(const std::filesystem::path& stateFile);

// Does it on the service: arrival or removal, or the key's consumer event.
void performAction(EmulatedService& service, KeyboardAction action);

// Takes and performs the posted actions every `interval` on a thread of its
// own until destroyed.
class ActionWatch
{
public:
    using Perform = std::function<void(KeyboardAction)>;

    ActionWatch(std::filesystem::path stateFile, Perform perform,
                std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~ActionWatch();
    ActionWatch(const ActionWatch&) = delete;
    ActionWatch& operator=(const ActionWatch&) = delete;

private:
    void run(std::chrono::milliseconds interval);

    std::filesystem::path m_stateFile;
    Perform m_perform;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace tesmarin::emulator
