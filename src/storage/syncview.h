#pragma once

// What the synchronisation flows need from the main window. The GUI
// implements it; tests and tesmarinctl have their own.
//
// Threads: the flows run on one thread at a time — the GUI's device worker,
// never the UI thread — and call every method below on that thread. An
// implementation carries out on the UI thread whatever needs it; questions
// and file dialogs block the calling worker until answered, never the UI.

#include "device/keymapcodec.h"
#include "storage/profilefile.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace tesmarin::storage {

enum class ChangedState
{
    Keep,
    Clear,
};

enum class Answer
{
    No,
    Yes,
};

// Open and save dialogs of profile files.
inline constexpr std::string_view kProfileFileFilter = "(*.tsm)|*.tsm|(*.*)|*.*||";
inline constexpr std::string_view kProfileFileExtension = "tsm";

// Language keys the flows show.
inline constexpr std::string_view kRestoreFailedKey = "254";
inline constexpr std::string_view kSwitchQuestionKey = "PROFILE_SELECT_PROMPT";
inline constexpr std::string_view kEditorOpenKey = "PROFILE_SEELCT_PROMPT2";
inline constexpr std::string_view kKeyboardReadFailedKey = "EXTRA_KEYBOARD_READ_FAILED";
inline constexpr std::string_view kSwitchFailedKey = "EXTRA_PROFILE_SWITCH_FAILED";

// Also the codec's messages and texts (device::CodecView: showMessage and
// text, on the flow's thread) and the profile file format error
// (ProfileFileView::showFormatError, on the flow's thread).
// Which file a flow could not write.
enum class WrittenFile
{
    Chosen,      // a file the user named (a backup)
    WorkingCopy, // the program's copy of what the keyboard holds
};

class SyncView : public device::CodecView, public ProfileFileView
{
public:
    // The main window's unapplied-changes flag.
    virtual bool isChanged() const = 0;
    // The window's SetChanged: stores the flag and enables or disables Apply with it.
    virtual void setChanged(bool changed) = 0;
    // The profile manager's own changed flag; false when the manager is not open.
    virtual bool isProfileManagerChanged() const = 0;
    // Clears it; nothing when the manager is not open.
    virtual void clearProfileManagerChanged() = 0;
    // Selects row n in the profile manager's list; nothing when it is not open.
    virtual void selectProfileManagerRow(int n) = 0;
    // The marks of the key and G-key buttons from the active profile's area.
    // Called with ImageLock held (recursive: the view may take it again).
    virtual void redrawKeyButtons() = 0;
    // Refreshes the profile name shown on the profile-manager button 1005.
    virtual void refreshProfileName() = 0;
    // Yes/No on the language text of `key`, No the default.
    virtual Answer askYesNo(std::string_view key) = 0;
    // File dialogs with `filter` (the "(*.tsm)|*.tsm|..." form) and the
    // default extension; none when the user cancels.
    virtual std::optional<std::filesystem::path> openFileDialog(std::string_view filter,
                                                                std::string_view defaultExtension) = 0;
    virtual std::optional<std::filesystem::path> saveFileDialog(std::string_view filter,
                                                                std::string_view defaultExtension) = 0;
    // A file the flow had to write could not be written; error says why. The
    // flow goes on: what was sent to the keyboard stays sent. For the working
    // copy the user also learns what it means: what only the program keeps
    // (G keys, programs, text blocks) is lost when the keyboard is next read.
    virtual void showWriteFailure(const std::filesystem::path& path, const std::error_code& error,
                                  WrittenFile file) = 0;
    // A restore went through; what the keyboard held before it is kept in
    // the file `kept`.
    virtual void showRestoreKept(const std::filesystem::path& kept) = 0;
    // The busy indicator of Apply. hideBusy follows every showBusy.
    virtual void showBusy() = 0;
    virtual void hideBusy() = 0;
    // Whether the key assignment editor is open.
    virtual bool isKeyEditorOpen() const = 0;
};

} // namespace tesmarin::storage
