// The download path with any keyboard memory: the settings block (active
// profile, macro capacity), the key maps and the macro area, whose header
// decides how much a second read fetches, go through the emulated keyboard
// and downloadImage. Whatever the keyboard holds, the image downloaded must
// be one the program loads, with no more macros than it allows. The input:
// 48 settings bytes, three 324-byte key maps, then the macro area (cut or
// padded to the capacity the settings announce); its last byte picks a fault
// of the keyboard's.

#include "device/keyboardlink.h"
#include "device/keymapcodec.h"
#include "emulator/emulatedkeyboard.h"
#include "emulator/emulatedservice.h"
#include "storage/profilefile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace tesmarin;

namespace {

class SilentView final : public device::CodecView
{
public:
    void showMessage(std::string_view) override {}
    std::string text(std::string_view) override { return "Macro "; }
};

// Takes the next `size` bytes of the input, zeros past its end.
class Reader
{
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    void fill(std::span<std::uint8_t> out)
    {
        const std::size_t n = std::min(out.size(), m_size - m_at);
        std::memcpy(out.data(), m_data + m_at, n);
        std::fill(out.begin() + std::ptrdiff_t(n), out.end(), std::uint8_t(0));
        m_at += n;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The keyboard answers every report within the write (no fault drops one),
// so no wait for a reply is ever served; the pauses before a retry are skipped.
class NoPauseClock final : public device::DeviceClock
{
public:
    void sleepFor(std::chrono::milliseconds) override {}
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::chrono::milliseconds timeout, const std::function<bool()>& ready) override
    {
        return cv.wait_for(lock, timeout, ready);
    }
};

// Faults that cost no waiting: a refusal, a foreign reply, a keyboard pulled
// out part way.
emulator::FaultPlan faultOf(std::uint8_t pick)
{
    emulator::FaultPlan plan;
    switch (pick % 8) {
    case 1:
        plan.refusals = 1 + pick / 64;
        plan.refusalStatus = pick & 8 ? 0xFE : 0xFF;
        plan.refusedCommand = pick & 16 ? device::command::kReadMacroArea : 0;
        break;
    case 2:
        plan.foreignReplies = 1 + pick / 64;
        break;
    case 3:
        plan.unplugAfterReports = pick / 8;
        break;
    default:
        break;
    }
    return plan;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader input(data, size);
    emulator::KeyboardMemory memory = emulator::KeyboardMemory::factoryDefaults();
    input.fill(memory.settings);
    for (device::KeyMap& map : memory.keyMaps)
        input.fill(map);
    memory.macroArea.assign(memory.macroCapacity(), 0);
    input.fill(memory.macroArea);

    emulator::EmulatedKeyboard keyboard(memory);
    // Answered inside each write: no thread per input, no hop per piece.
    emulator::EmulatedService service(keyboard, emulator::EmulatedService::Delivery::OnCallersThread);
    emulator::EmulatedService::makeCurrent(&service);
    {
        NoPauseClock clock;
        device::KeyboardLink link(clock);
        if (!link.open(emulator::EmulatedService::entries()).ok)
            std::abort();
        device::CommandSet& commands = link.commands();
        device::SettingsBlock settings{};
        if (commands.readSettings(settings) != device::CommandOk)
            std::abort(); // no fault is set yet
        commands.setMacroCapacity(device::CommandSet::macroCapacityOf(settings));
        service.setFaults(faultOf(size > 0 ? data[size - 1] : 0));

        const device::DefaultKeyMap defaults;
        SilentView view;
        // Both kept from input to input: the buffer as a caller that downloads
        // again and again keeps it, the image as the program keeps its own.
        static std::vector<std::uint8_t> image;
        static model::ProfileImage loaded;
        // A keyboard with an impossible active profile is downloaded too: only
        // one that does not answer gives nothing.
        if (device::downloadImageInto({commands, defaults, view}, image) == 1) {
            if (storage::loadProfileBytes(image, loaded) != 1 || loaded.macroCount() > model::kMaxMacroCount)
                std::abort();
        }
        // Past the header, never a read beyond what the keyboard holds.
        const std::size_t limit = std::max(memory.macroCapacity(), device::MacroArea::kHeaderSize);
        for (const device::CommandReport& request : keyboard.requests()) {
            if (request.command() == device::command::kReadMacroArea &&
                std::size_t(request.address()) + request.length() > limit)
                std::abort();
        }
    }
    emulator::EmulatedService::makeCurrent(nullptr);
    return 0;
}
