#pragma once

// The running program's per-application rules and what it sees of the
// window in front, on the session interface's Manager object. While the
// program runs, `tesmarinctl rules` and `focus` go through it, so the window,
// the tray and the switching follow every change at once.
//
// Threads: the tool's main thread.

#include "buskeyboard.h"

#include "autoswitch/rules.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tesmarin::cli {

// What the program sees as the window in front, and through which backend.
struct BusFocus
{
    bool seen = false;
    std::string appId, wmClass, wmInstance, title;
    std::string backend; // "x11", "wlroots", "gnome", "kde", "windows"; empty: none
    std::string failure; // why the backend cannot follow the focus; empty while it does

    friend bool operator==(const BusFocus&, const BusFocus&) = default;
};

class BusManager
{
public:
    ~BusManager();

    // The running program's manager; null when no program runs on the session bus.
    static std::unique_ptr<BusManager> find();

    std::optional<autoswitch::RuleSet> rules();
    // Where a change kept a rules file that could not be read; empty when none had to.
    std::string keptAside();
    // position: the new rule's place, 1 for the first.
    BusResult addRule(const autoswitch::Rule& rule, unsigned& position);
    BusResult removeRule(unsigned position);
    BusResult moveRule(unsigned from, unsigned to);
    BusResult setDefaultProfile(int profile); // 0 stays, 1-3
    BusResult setAutoSwitch(bool on);

    std::optional<BusFocus> focus();
    // Tells `seen` what the program sees now and after each change, until
    // the program leaves the bus. False when it could not listen.
    bool watchFocus(const std::function<void(const BusFocus&)>& seen);

private:
    BusManager();
    struct Bus;
    std::unique_ptr<Bus> m_bus;
};

} // namespace tesmarin::cli
