#pragma once

// The lighting's traffic with the keyboard: loading a profile's lighting and
// sending the writes LightingModel works out.
//
// Threads: runs on the keyboard thread (the GUI's serial worker), so the UI
// never waits for the keyboard; jobs run in the order they were posted, so
// writes keep the order of the user's actions. Each load and each session
// holds the command set's sequence lock, so no other traffic comes between
// its commands. Time-outs are the transaction's.

#include "device/commandset.h"
#include "lighting/lightingwrites.h"

namespace tesmarin::lighting {

struct LoadedLighting
{
    device::CommandStatus status = device::CommandNoKeyboard; // of the settings read
    int profile = 0;
    device::LightingState state;
};

class LightingCommands
{
public:
    explicit LightingCommands(device::CommandSet& commands) : m_commands(commands) {}

    // The settings (mode list), then in one session the profile's masks when
    // the keyboard has mode 254, and the three lighting records. `start` is
    // what the mirror held (LightingModel::mirror()): a piece that fails
    // keeps those bytes.
    LoadedLighting load(int profile, device::LightingState start);

    // Every session between begin and end, in order. A write that fails does
    // not stop the ones after it (each carries a value of its own). Returns
    // CommandOk when every write was taken, else the first failure's status,
    // so the caller can tell the user the keyboard does not show the change.
    device::CommandStatus send(const LightingWrites& writes);

private:
    device::CommandSet& m_commands;
};

} // namespace tesmarin::lighting
