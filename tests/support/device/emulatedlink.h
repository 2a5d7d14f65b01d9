#pragma once

#include "device/keyboardlink.h"
#include "emulator/emulatedkeyboard.h"
#include "emulator/emulatedservice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tesmarin::testsupport {

// The program's keyboard link bound to an emulated keyboard linked into the
// test: the HID contract's entries are the emulator's, served on its thread.
class EmulatedLink
{
public:
    explicit EmulatedLink(device::DeviceClock& clock = device::steadyDeviceClock(),
                          device::HidLog* log = nullptr)
        : link(clock)
    {
        emulator::EmulatedService::makeCurrent(&service);
        const device::BindOutcome outcome = link.open(emulator::EmulatedService::entries(), log);
        EXPECT_TRUE(outcome.ok) << outcome.message;
    }

    device::CommandSet& commands() { return link.commands(); }
    device::Transaction& transaction() { return link.transaction(); }

    // Reports the keyboard received, optionally only those of one command.
    std::vector<device::CommandReport> received(int command = -1) const
    {
        std::vector<device::CommandReport> all = keyboard.requests();
        if (command >= 0)
            std::erase_if(all, [command](const device::CommandReport& r) { return r.command() != command; });
        return all;
    }

    emulator::EmulatedKeyboard keyboard;
    emulator::EmulatedService service{keyboard};
    device::KeyboardLink link; // last: goes first, before the service it is bound to
};

} // namespace tesmarin::testsupport
