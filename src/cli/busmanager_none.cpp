// Builds without Qt have no session bus client: the tool edits the rules'
// file itself, and cannot ask what the program sees.

#include "busmanager.h"
#include "busnone.h"

namespace tesmarin::cli {

struct BusManager::Bus
{
};

BusManager::BusManager() = default;
BusManager::~BusManager() = default;

std::unique_ptr<BusManager> BusManager::find()
{
    return nullptr;
}

std::optional<autoswitch::RuleSet> BusManager::rules()
{
    return std::nullopt;
}

std::string BusManager::keptAside()
{
    return {};
}

BusResult BusManager::addRule(const autoswitch::Rule&, unsigned&)
{
    return noBus();
}

BusResult BusManager::removeRule(unsigned)
{
    return noBus();
}

BusResult BusManager::moveRule(unsigned, unsigned)
{
    return noBus();
}

BusResult BusManager::setDefaultProfile(int)
{
    return noBus();
}

BusResult BusManager::setAutoSwitch(bool)
{
    return noBus();
}

std::optional<BusFocus> BusManager::focus()
{
    return std::nullopt;
}

bool BusManager::watchFocus(const std::function<void(const BusFocus&)>&)
{
    return false;
}

} // namespace tesmarin::cli
