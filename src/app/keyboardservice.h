#pragma once

// The GUI's keyboard side put together from the layers below: the
// synchronisation flows, the command set for the active profile and the
// report rate, and the profile images for the key records. Every call runs on
// the job queue's worker (see ui/common/keyboardside.h).

#include "storage/profilesync.h"
#include "ui/common/keyboardside.h"

namespace tesmarin::app {

class KeyboardService final : public ui::KeyboardSide
{
public:
    // Everything must outlive this object; `view` is the window's.
    KeyboardService(device::CommandSet& commands, model::ProfileImages& images,
                    const device::DefaultKeyMap& defaults, storage::SyncView& view,
                    storage::DocumentsFolder documents);

    int syncFromKeyboard(ui::ChangedState changed) override { return m_sync.syncFromKeyboard(changed); }
    void applyToKeyboard() override { m_sync.applyToKeyboard(); }
    int switchProfile(int profile) override { return m_sync.switchProfile(profile); }
    void restoreFromFile() override { m_sync.restoreFromFile(); }
    void backupToFile() override { m_sync.backupToFile(); }
    int activeProfile() override;
    void writeReportRate(int profile, int choice) override;
    std::string workingCopyName() const override;
    std::optional<model::KeyAssignment> assignment(int profile, int slot) override;
    bool storeAssignment(int profile, int slot, const model::KeyAssignment& record) override;
    std::vector<ui::MacroName> macroNames() override;
    std::vector<model::MacroRecord> macros() override;
    bool isMacroPlayed(std::uint16_t macroId) override;
    int commitMacros(std::vector<model::MacroRecord> macros) override;
    void clearAssignments(int profile, std::span<const int> records) override;
    lighting::LightingCommands* lighting() override { return &m_lighting; }
    std::filesystem::path workingCopyPath() const override;
    std::filesystem::path profileFolder() const override;
    void activateProfile(int profile) override;
    int enterBootMode() override;
    int writeEditImage(const std::filesystem::path& path) override;

private:
    device::CommandSet& m_commands;
    model::ProfileImages& m_images;
    storage::DocumentsFolder m_documents;
    storage::ProfileSync m_sync;
    lighting::LightingCommands m_lighting;
};

} // namespace tesmarin::app
