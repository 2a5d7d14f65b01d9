/*
 * Carries lighting traffic to the keyboard through the command set. load reads one profile's
 * lighting into a copy of the caller's mirror. send runs each session of writes under the sequence
 * lock, between beginSession and endSession.
 */
#include "lighting/lightingcommands.h"

namespace tesmarin::lighting {

LoadedLighting LightingCommands::load(int profile, device::LightingState start)
{
    // The status starts as CommandNoKeyboard and is replaced by the read's result. The state
    // starts as `start`, so pieces that fail keep the mirror's bytes.
    LoadedLighting loaded{device::CommandNoKeyboard, profile, std::move(start)};
    loaded.status =
        m_commands.readLightingState(profile, device::KeyColourReading::WhenUserModeListed, loaded.state);
    return loaded;
}

device::CommandStatus LightingCommands::send(const LightingWrites& writes)
{
    device::CommandStatus outcome = device::CommandOk;
    for (const LightingSession& session : writes) {
        // The lock is held until the session ends, so sessions go one at a time.
        const auto sequence = m_commands.lockSequence();
        m_commands.beginSession();
        for (const LightingWrite& write : session) {
            device::CommandStatus status = device::CommandOk;
            if (write.area == LightingWrite::Area::KeyColours) {
                status = m_commands.writeKeyColours(write.bytes, write.offset, write.profile);
            } else if (write.profile >= 0 && write.profile < device::kProfileCount) {
                status = m_commands.writeParams(
                    write.bytes, std::uint16_t(write.profile * device::kProfileParamsSize + write.offset));
            }
            // Only the first failure is kept. Later writes still run.
            if (outcome == device::CommandOk)
                outcome = status;
        }
        m_commands.endSession();
    }
    return outcome;
}

} // namespace tesmarin::lighting
