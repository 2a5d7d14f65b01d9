#pragma once

// The flows that move a configuration between the keyboard, the edit image
// and files: loading from the keyboard when it arrives, Apply, the profile
// switch, Restore and Backup; and the windows' access to the edit image's
// records and macros, each under ImageLock. This is the windows' keyboard
// side (storage/keyboardside.h).
//
// Threads: one flow at a time, on the caller's thread (the GUI's device
// worker); the window is reached only through SyncView. The flows hold
// ImageLock while they touch the edit image, also during the transfers of
// Apply and Restore, and take SnapshotLock inside it.

#include "device/commandset.h"
#include "device/keymapcodec.h"
#include "model/profileimages.h"
#include "storage/autobackup.h"
#include "storage/keyboardside.h"
#include "storage/profilepaths.h"
#include "storage/syncview.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>

namespace tesmarin::storage {

class ProfileSync final : public KeyboardSide
{
public:
    ProfileSync(model::ProfileImages& images, device::CommandSet& commands,
                const device::DefaultKeyMap& defaults, SyncView& view,
                DocumentsFolder documents = documentsFolderFromEnvironment);

    // The keyboard's content becomes the working copy and the edit image (the
    // default image when the keyboard does not answer; the working copy is
    // then left alone and the user is told). ChangedState::Clear clears the
    // changed state. Returns 1.
    int syncFromKeyboard(ChangedState changed) override;
    // Saves the working copy and sends the active profile's key map and the
    // macros, when there are unapplied changes; clears the changed state when
    // both worked. Shows the busy indicator meanwhile.
    void applyToKeyboard() override;
    // Makes on-board profile n active (n of 3 or more means 0), asking first
    // about unapplied changes. Returns 1 when switched; 0 when the key editor
    // is open, when the Apply the user chose first failed (nothing switched,
    // the changes kept) or when the keyboard did not switch (the user is told).
    int switchProfile(int n) override;
    // Asks for a profile file, checks it and sends all three profiles.
    void restoreFromFile() override;
    // Asks for a path and writes the edit image there.
    void backupToFile() override;

    // Restore of a known file, as restoreFromFile after its dialog. Returns 1
    // when the file was loaded and sent, 0 when the send failed, and the
    // file check's result (0, -2, -3) when the file was refused.
    int restoreFromPath(const std::filesystem::path& path) override;
    // What the keyboard held before the last restore, kept by it (storage/autobackup.h).
    const AutoBackup& lastAutoBackup() const { return m_lastAutoBackup; }

    int activeProfile() override { return m_commands.activeProfile(); }
    void activateProfile(int profile) override { m_commands.setActiveProfile(profile); }
    int enterBootMode() override { return m_commands.enterBootMode(); }
    std::filesystem::path restoredFile() const override;
    std::filesystem::path workingCopyPath() const override;
    std::filesystem::path profileFolder() const override;
    int writeEditImage(const std::filesystem::path& path, std::error_code& error) override;

    // --- The edit image's records and macros -------------------------------
    std::optional<model::KeyAssignment> assignment(int profile, int slot) override;
    bool storeAssignment(int profile, int slot, const model::KeyAssignment& record) override;
    std::vector<MacroName> macroNames() override;
    std::vector<model::MacroRecord> macros() override;
    bool isMacroPlayed(std::uint16_t macroId) override;
    int commitMacros(std::vector<model::MacroRecord> macros) override;
    void clearAssignments(int profile, std::span<const int> records) override;

private:
    struct SendOutcome
    {
        int saved = 0;
        int sent = 0;
    };

    // Writes the file; a failure is shown with its reason. 1 written, else 0.
    int writeShown(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, WrittenFile file);

    device::CodecContext codecContext() const;
    // saveWorkingCopy and takeSnapshot + uploadSnapshot, with ImageLock held.
    SendOutcome saveAndSend(device::UploadTargets targets);

    model::ProfileImages& m_images;
    device::CommandSet& m_commands;
    const device::DefaultKeyMap& m_defaults;
    SyncView& m_view;
    DocumentsFolder m_documents;
    // Set while the profile-switch question and its answer are being handled.
    std::atomic<bool> m_askingSwitch{false};
    AutoBackup m_lastAutoBackup;
    // The last write of the working copy failed.
    bool m_workingCopyFailed = false;
    mutable std::mutex m_restoredMutex;
    std::filesystem::path m_restoredFile;
};

} // namespace tesmarin::storage
