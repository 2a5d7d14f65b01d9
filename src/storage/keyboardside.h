#pragma once

// What the windows ask of the keyboard side: the synchronisation flows, the
// keyboard's active profile and the edit image's key records and macros.
// ProfileSync implements it; the windows' tests have a fake of their own.
//
// Threads: every operation runs on the GUI's keyboard worker (the job
// queue's), never on the UI thread, since most of them talk to the keyboard.

#include "model/profileimage.h"
#include "storage/syncview.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace tesmarin::storage {

// A macro of the edit image as the summaries name it.
struct MacroName
{
    std::uint16_t id = 0;
    std::u16string name;
};

class KeyboardSide
{
public:
    virtual ~KeyboardSide() = default;

    // The flows of profile synchronisation, with their results (1 done, 0 refused).
    virtual int syncFromKeyboard(ChangedState changed) = 0;
    virtual void applyToKeyboard() = 0;
    virtual int switchProfile(int profile) = 0;
    virtual void restoreFromFile() = 0;
    // Checks a known profile file and sends all three profiles, as
    // restoreFromFile after its dialog: 1 sent, 0 not sent, the file check's
    // result (0, -2, -3) when the file was refused.
    virtual int restoreFromPath(const std::filesystem::path& path) = 0;
    virtual void backupToFile() = 0;

    // The keyboard's active profile 0..2, asking the keyboard when it is not
    // known; -1 when it cannot be had.
    virtual int activeProfile() = 0;

    // The profile file last sent to the keyboard by a restore during this
    // run (what the window names the profiles after); empty when none was.
    // Any thread.
    virtual std::filesystem::path restoredFile() const = 0;

    // The edit image's records (each takes ImageLock for its own length; the
    // lock is recursive, so a flow holding it may call these).
    // Record `slot` of the profile's area; none outside areas 0-3 and slots
    // 0-511, or while the image has no records.
    virtual std::optional<model::KeyAssignment> assignment(int profile, int slot) = 0;
    // Stores the record at `slot` of the profile's area, first releasing the
    // text the replaced record carried. False when there is no such record.
    virtual bool storeAssignment(int profile, int slot, const model::KeyAssignment& record) = 0;
    // Every macro of the edit image, in list order.
    virtual std::vector<MacroName> macroNames() = 0;
    virtual std::vector<model::MacroRecord> macros() = 0;
    // Whether a record of any profile area plays the macro.
    virtual bool isMacroPlayed(std::uint16_t macroId) = 0;
    // Replaces the edit image's macros with the key editor's copies, first
    // reconciling every record that plays a macro with them (see
    // model::commitMacros): the number of records changed.
    virtual int commitMacros(std::vector<model::MacroRecord> macros) = 0;
    // Sets the records of these record slots of the profile's area to zeros.
    virtual void clearAssignments(int profile, std::span<const int> records) = 0;

    // --- The profile manager and the firmware update ---------------------
    // The working copy's path and the profile folder (created when missing;
    // empty without a Documents folder). Any thread.
    virtual std::filesystem::path workingCopyPath() const = 0;
    virtual std::filesystem::path profileFolder() const = 0;
    // The command set's setActiveProfile: a negative profile is ignored.
    virtual void activateProfile(int profile) = 0;
    // Hands the boot-mode request to the keyboard without waiting for it:
    // 1 when it was handed over, 0 or less when not.
    virtual int enterBootMode() = 0;
    // Writes the edit image to a profile file under ImageLock: 1 or 0, with
    // `error` saying why.
    virtual int writeEditImage(const std::filesystem::path& path, std::error_code& error) = 0;
};

} // namespace tesmarin::storage
