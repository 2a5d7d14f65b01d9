// Builds without Qt (the sanitizer and fuzzing builds) have no session bus
// client: the tool always talks to the keyboard itself, as it does when no
// program runs.

#include "buskeyboard.h"
#include "busnone.h"

namespace tesmarin::cli {

struct BusKeyboard::Bus
{
};

BusKeyboard::BusKeyboard() = default;
BusKeyboard::~BusKeyboard() = default;

std::unique_ptr<BusKeyboard> BusKeyboard::find(const device::DeviceOptions&, Presence& presence)
{
    presence = Presence::NotRunning;
    return nullptr;
}

std::optional<BusStatus> BusKeyboard::status()
{
    return std::nullopt;
}

BusResult BusKeyboard::switchProfile(int)
{
    return noBus();
}

BusResult BusKeyboard::backup(const std::filesystem::path&, std::size_t&)
{
    return noBus();
}

BusResult BusKeyboard::restore(const std::filesystem::path&, std::filesystem::path&)
{
    return noBus();
}

BusResult BusKeyboard::lighting(int, const lighting::LightingFields&, device::ProfileParams&)
{
    return noBus();
}

BusResult BusKeyboard::editKeyMask(int, int, lighting::MaskEdit::Fill, const std::vector<std::string>&,
                                   const std::vector<std::string>&, std::vector<std::string>&)
{
    return noBus();
}

} // namespace tesmarin::cli
