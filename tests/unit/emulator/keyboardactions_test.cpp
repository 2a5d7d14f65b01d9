// The emulated keyboard's own actions, posted by another process through the
// mailbox beside its state file.

#include "emulator/emulatedservice.h"
#include "emulator/keyboardactions.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <mutex>
#include <thread>

using namespace tesmarin;
using emulator::KeyboardAction;

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder that is made in the constructor and removed in the destructor, so
// neither the state file nor its mailbox exists at the start.
class KeyboardActions : public ::testing::Test
{
protected:
    KeyboardActions()
    {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    ~KeyboardActions() override { fs::remove_all(m_dir); }

    // Writes raw text straight into the mailbox, bypassing postAction, so tests can plant files a
    // poster would never write.
    void writeFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(emulator::actionFolder(m_state) / name, std::ios::binary) << text;
    }

    // The process id keeps test processes that run at the same time out of each other's folders.
    const fs::path m_dir = fs::path(::testing::TempDir()) / ("actions-" + std::to_string(::getpid()));
    const fs::path m_state = m_dir / "keyboard.json";
};

} // namespace

TEST_F(KeyboardActions, TakesWhatWasPostedInOrderAndOnlyOnce)
{
    const KeyboardAction posted[] = {KeyboardAction::Unplug,         KeyboardAction::Plug,
                                     KeyboardAction::BankKey,        KeyboardAction::LightingKey,
                                     KeyboardAction::RecordingStart, KeyboardAction::RecordingEnd};
    for (KeyboardAction action : posted) {
        std::string error;
        const fs::path file = emulator::postAction(m_state, action, error);
        ASSERT_FALSE(file.empty()) << error;
        EXPECT_TRUE(fs::is_regular_file(file));
    }
    // Actions come back in posting order; a second take finds nothing, and the folder is left
    // empty but still present.
    EXPECT_EQ(emulator::takeActions(m_state),
              std::vector<KeyboardAction>(std::begin(posted), std::end(posted)));
    EXPECT_TRUE(emulator::takeActions(m_state).empty());
    EXPECT_TRUE(fs::is_empty(emulator::actionFolder(m_state)));
    // The same folder, however the state file is named.
    EXPECT_EQ(emulator::actionFolder(m_dir / "." / "keyboard.json"), emulator::actionFolder(m_state));
}

// The mailbox is outside input: only whole, known words are actions; the
// rest is removed unread, and a writer's temporary files are left alone.
TEST_F(KeyboardActions, AnythingButAKnownWordIsDropped)
{
    std::string error;
    ASSERT_FALSE(emulator::postAction(m_state, KeyboardAction::BankKey, error).empty()) << error;
    // Besides the one posted action, the mailbox holds an unknown word, 1 MiB of text, two words,
    // an empty file, a writer's temporary file and a folder; only BankKey comes back.
    writeFile("1.action", "format-disk\n");
    writeFile("2.action", std::string(1 << 20, 'b'));
    writeFile("3.action", "bank\nbank\n");
    writeFile("4.action", "");
    writeFile(".keyboard.json.tmp-x", "plug\n");
    fs::create_directory(emulator::actionFolder(m_state) / "5.action");
    EXPECT_EQ(emulator::takeActions(m_state), std::vector<KeyboardAction>{KeyboardAction::BankKey});
    EXPECT_TRUE(fs::exists(emulator::actionFolder(m_state) / ".keyboard.json.tmp-x"));
    EXPECT_FALSE(fs::exists(emulator::actionFolder(m_state) / "1.action"));
    EXPECT_FALSE(fs::exists(emulator::actionFolder(m_state) / "2.action"));
    // No mailbox, no actions.
    EXPECT_TRUE(emulator::takeActions(m_dir / "other.json").empty());
}

TEST_F(KeyboardActions, TheWatchPerformsEachPostAndTheEmptyMailboxGoesWithIt)
{
    std::mutex mutex;
    std::vector<KeyboardAction> performed;
    {
        // Polls every 5 ms and calls the lambda on its own thread, hence the mutex.
        emulator::ActionWatch watch(
            m_state,
            [&](KeyboardAction action) {
                std::lock_guard lock(mutex);
                performed.push_back(action);
            },
            std::chrono::milliseconds(5));
        std::string error;
        const fs::path file = emulator::postAction(m_state, KeyboardAction::LightingKey, error);
        ASSERT_FALSE(file.empty()) << error;
        // Waits up to 400 polls of 5 ms each for the watch to take the posted file.
        for (int i = 0; i < 400 && fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(fs::exists(file));
    }
    // Read without the lock, because the watch has already been destroyed at the end of the block.
    EXPECT_EQ(performed, std::vector<KeyboardAction>{KeyboardAction::LightingKey});
    EXPECT_FALSE(fs::exists(emulator::actionFolder(m_state)));
}

// As a keyboard's loader does on a power cycle: plugged in again, the
// keyboard leaves its boot mode.
TEST(KeyboardActionsOnTheService, PlugAfterUnplugLeavesBootMode)
{
    emulator::EmulatedKeyboard keyboard;
    emulator::EmulatedService service(keyboard);
    // The request the keyboard answers by entering boot mode; unplugging keeps boot mode, and only
    // plugging back in leaves it.
    std::array<std::uint8_t, 64> bootRequest{};
    bootRequest[0] = 0x04;
    bootRequest[3] = 0xEE;
    bootRequest[4] = 0xEE;
    ASSERT_TRUE(keyboard.handle(bootRequest).enteredBootMode);
    emulator::performAction(service, KeyboardAction::Unplug);
    EXPECT_TRUE(keyboard.isInBootMode());
    EXPECT_FALSE(service.isPlugged());
    emulator::performAction(service, KeyboardAction::Plug);
    EXPECT_FALSE(keyboard.isInBootMode());
    EXPECT_TRUE(service.isPlugged());
}
