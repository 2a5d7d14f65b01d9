#include "storage/profilesync.h"

#include "model/atomicfile.h"
#include "model/macrolist.h"
#include "storage/keptrecords.h"
#include "storage/profilefile.h"

#include <future>
#include <mutex>
#include <system_error>
#include <utility>

namespace tesmarin::storage {

namespace {

// Shows the busy indicator for the life of the object.
class BusyIndicator
{
public:
    explicit BusyIndicator(SyncView& view) : m_view(view) { m_view.showBusy(); }
    ~BusyIndicator() { m_view.hideBusy(); }
    BusyIndicator(const BusyIndicator&) = delete;
    BusyIndicator& operator=(const BusyIndicator&) = delete;

private:
    SyncView& m_view;
};

void releaseImage(model::ProfileImage& image)
{
    image.releaseStrings();
    image.releaseMacros();
    image.releaseHeader();
}

} // namespace

ProfileSync::ProfileSync(model::ProfileImages& images, device::CommandSet& commands,
                         const device::DefaultKeyMap& defaults, SyncView& view, DocumentsFolder documents)
    : m_images(images), m_commands(commands), m_defaults(defaults), m_view(view),
      m_documents(std::move(documents))
{
}

ProfileSync::SendOutcome ProfileSync::saveAndSend(device::UploadTargets targets)
{
    model::ProfileImage& image = m_images.editImage();
    // The working copy is written when it exists, and also when an earlier
    // write of it failed (it may then be missing): it keeps what the
    // keyboard cannot hold, and the user must learn that it is not saved.
    const std::filesystem::path path = storage::workingCopyPath(0, m_documents);
    std::error_code error;
    std::vector<std::uint8_t> bytes;
    if (!path.empty() && (m_workingCopyFailed || std::filesystem::exists(path, error)))
        bytes = profileFileBytes(image);
    // The file is flushed to disk on a second thread while the keyboard
    // transfer runs: the disk and the wire wait side by side, not in turn.
    std::future<bool> saving;
    std::error_code savingError;
    if (!bytes.empty()) {
        try {
            saving = std::async(std::launch::async, [&path, &bytes, &savingError] {
                return model::writeFileAtomically(path, bytes, savingError);
            });
        } catch (const std::system_error&) {
        }
    }
    const device::CodecContext context = codecContext();
    SendOutcome outcome;
    outcome.sent = m_images.takeSnapshot([&context, targets](const model::ApplySnapshot& snapshot) {
        return device::uploadSnapshot(context, snapshot, targets);
    });
    if (saving.valid()) {
        outcome.saved = saving.get() ? 1 : 0;
        m_workingCopyFailed = !outcome.saved;
        if (!outcome.saved)
            m_view.showWriteFailure(path, savingError, WrittenFile::WorkingCopy);
    } else if (!bytes.empty()) {
        outcome.saved = writeShown(path, bytes, WrittenFile::WorkingCopy);
    }
    return outcome;
}

int ProfileSync::writeShown(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                            WrittenFile file)
{
    std::error_code error;
    const bool written = model::writeFileAtomically(path, bytes, error);
    if (file == WrittenFile::WorkingCopy)
        m_workingCopyFailed = !written;
    if (written)
        return 1;
    m_view.showWriteFailure(path, error, file);
    return 0;
}

device::CodecContext ProfileSync::codecContext() const
{
    return {m_commands, m_defaults, m_view};
}

int ProfileSync::syncFromKeyboard(ChangedState changed)
{
    storage::profileFolder(m_documents);
    std::optional<std::vector<std::uint8_t>> downloaded;
    if (m_commands.activeProfile() >= 0) {
        const std::filesystem::path path = storage::workingCopyPath(0, m_documents);
        downloaded = downloadKeeping(codecContext(), path);
        if (downloaded) {
            if (!path.empty())
                writeShown(path, *downloaded, WrittenFile::WorkingCopy);
        }
    }
    {
        std::scoped_lock lock(m_images.imageLock());
        model::ProfileImage& image = m_images.editImage();
        releaseImage(image);
        // The keyboard's bytes are loaded as read, so a failed write of the
        // working copy cannot bring back an older file.
        if (!downloaded || !loadProfileBytes(*downloaded, image)) {
            releaseImage(image);
            image.createDefaultImage();
        }
        m_view.redrawKeyButtons();
    }
    if (changed == ChangedState::Clear)
        m_view.setChanged(false);
    // The keys now show the defaults, not what the keyboard holds.
    if (!downloaded)
        m_view.showMessage(kKeyboardReadFailedKey);
    return 1;
}

void ProfileSync::applyToKeyboard()
{
    BusyIndicator busy(m_view);
    if (!m_view.isChanged())
        return;
    SendOutcome outcome;
    {
        std::scoped_lock lock(m_images.imageLock());
        outcome = saveAndSend(device::UploadTargets::ActiveProfile);
    }
    // What the keyboard took is applied, also when the working copy could not
    // be saved: the user has been told what that means.
    if (outcome.sent == 1)
        m_view.setChanged(false);
}

int ProfileSync::switchProfile(int n)
{
    if (n >= device::kProfileCount)
        n = 0;
    if (m_view.isKeyEditorOpen()) {
        m_view.showMessage(kEditorOpenKey);
        return 0;
    }
    const bool changed = m_view.isChanged() || m_view.isProfileManagerChanged();
    device::CommandStatus switched = device::CommandOk;
    if (changed && !m_askingSwitch.exchange(true)) {
        if (m_view.askYesNo(kSwitchQuestionKey) == Answer::Yes) {
            applyToKeyboard();
            // Edits the keyboard did not take belong to the profile shown:
            // switching now would leave them where the next Apply never sends
            // them. Apply has told the user; the changes stay for another try.
            if (m_view.isChanged()) {
                m_askingSwitch = false;
                return 0;
            }
        } else {
            m_view.setChanged(false);
            if (m_commands.activeProfile() >= 0) {
                std::scoped_lock lock(m_images.imageLock());
                const std::filesystem::path path = storage::workingCopyPath(0, m_documents);
                releaseImage(m_images.editImage());
                if (!loadProfileFile(path, m_images.editImage()))
                    m_images.editImage().createDefaultImage();
            }
        }
        switched = m_commands.setActiveProfile(n);
        m_askingSwitch = false;
    } else {
        switched = m_commands.setActiveProfile(n);
        if (switched == device::CommandOk || n < 0) {
            m_view.selectProfileManagerRow(n);
            m_view.clearProfileManagerChanged();
        }
    }
    {
        std::scoped_lock lock(m_images.imageLock());
        m_view.redrawKeyButtons();
    }
    m_view.refreshProfileName();
    // A negative n asks for no switch; any other must have reached the keyboard.
    if (n >= 0 && switched != device::CommandOk) {
        m_view.showMessage(kSwitchFailedKey);
        return 0;
    }
    return 1;
}

void ProfileSync::restoreFromFile()
{
    const std::optional<std::filesystem::path> path =
        m_view.openFileDialog(kProfileFileFilter, kProfileFileExtension);
    if (!path)
        return;
    restoreFromPath(*path);
}

int ProfileSync::restoreFromPath(const std::filesystem::path& path)
{
    ProfileFileCheck check = ProfileFileCheck::Valid;
    const int valid = validateProfileFile(path, m_view, &check);
    if (valid != ProfileFileValid) {
        // A format error has been told, naming the file: one message is enough.
        if (!isFormatError(check))
            m_view.showMessage(kRestoreFailedKey);
        return valid;
    }
    int sent = 0;
    m_lastAutoBackup = keepAutoBackup(codecContext(), autoBackupFolderFromEnvironment(),
                                      storage::workingCopyFile(m_documents));
    {
        std::scoped_lock lock(m_images.imageLock());
        model::ProfileImage& image = m_images.editImage();
        if (!loadProfileFile(path, image)) {
            m_view.showMessage(kRestoreFailedKey);
            return ProfileFileInvalid;
        }
        sent = saveAndSend(device::UploadTargets::AllProfiles).sent;
        m_view.redrawKeyButtons();
    }
    // A restore the keyboard did not take leaves Apply enabled, as a failed Apply does.
    m_view.setChanged(sent != 1);
    if (sent == 1) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (error)
            absolute = path;
        std::lock_guard lock(m_restoredMutex);
        m_restoredFile = std::move(absolute);
    }
    if (sent == 1 && !m_lastAutoBackup.path.empty())
        m_view.showRestoreKept(m_lastAutoBackup.path);
    return sent == 1 ? 1 : 0;
}

void ProfileSync::backupToFile()
{
    const std::optional<std::filesystem::path> path =
        m_view.saveFileDialog(kProfileFileFilter, kProfileFileExtension);
    if (!path)
        return;
    std::vector<std::uint8_t> bytes;
    {
        std::scoped_lock lock(m_images.imageLock());
        bytes = profileFileBytes(m_images.editImage());
    }
    if (!bytes.empty())
        writeShown(*path, bytes, WrittenFile::Chosen);
}

// --- Names and files -------------------------------------------------------------

std::filesystem::path ProfileSync::restoredFile() const
{
    std::lock_guard lock(m_restoredMutex);
    return m_restoredFile;
}

std::filesystem::path ProfileSync::workingCopyPath() const
{
    return storage::workingCopyPath(0, m_documents);
}

std::filesystem::path ProfileSync::profileFolder() const
{
    return storage::profileFolder(m_documents);
}

int ProfileSync::writeEditImage(const std::filesystem::path& path, std::error_code& error)
{
    std::lock_guard lock(m_images.imageLock());
    return writeProfileFile(path, m_images.editImage(), error);
}

// --- The edit image's records and macros --------------------------------------------

std::optional<model::KeyAssignment> ProfileSync::assignment(int profile, int slot)
{
    std::lock_guard lock(m_images.imageLock());
    if (const model::KeyAssignment* record = m_images.editImage().recordAt(profile, slot))
        return *record;
    return std::nullopt;
}

bool ProfileSync::storeAssignment(int profile, int slot, const model::KeyAssignment& record)
{
    std::lock_guard lock(m_images.imageLock());
    model::ProfileImage& image = m_images.editImage();
    model::KeyAssignment* target = image.recordAt(profile, slot);
    if (!target)
        return false;
    // The replaced record's text (a program path or a text block) goes with it.
    image.releaseSlot(profile, slot);
    *target = record;
    return true;
}

std::vector<MacroName> ProfileSync::macroNames()
{
    std::lock_guard lock(m_images.imageLock());
    std::vector<MacroName> names;
    for (const model::MacroRecord& macro : m_images.editImage().macros())
        names.push_back({macro.macroId, macro.name()});
    return names;
}

std::vector<model::MacroRecord> ProfileSync::macros()
{
    std::lock_guard lock(m_images.imageLock());
    const auto macros = std::as_const(m_images.editImage()).macros();
    return {macros.begin(), macros.end()};
}

bool ProfileSync::isMacroPlayed(std::uint16_t macroId)
{
    std::lock_guard lock(m_images.imageLock());
    return model::isMacroPlayed(m_images.editImage(), macroId);
}

int ProfileSync::commitMacros(std::vector<model::MacroRecord> macros)
{
    std::lock_guard lock(m_images.imageLock());
    return model::commitMacros(m_images.editImage(), std::move(macros));
}

void ProfileSync::clearAssignments(int profile, std::span<const int> records)
{
    std::lock_guard lock(m_images.imageLock());
    for (int index : records)
        if (model::KeyAssignment* record = m_images.editImage().recordAt(profile, index))
            *record = model::KeyAssignment{};
}

} // namespace tesmarin::storage
