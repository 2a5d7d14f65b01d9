/*
 * Implements the GUI's keyboard side by handing each call to one layer. Synchronisation goes to
 * its own ProfileSync. Active profile, report rate and boot mode go to the command set. Key
 * records and macros go to the edit image of the profile images. Each access to the edit image
 * holds the images' lock for the whole call and returns copies, so callers keep no references into
 * the image. Paths come from the storage helpers with the stored documents folder.
 */
#include "app/keyboardservice.h"

#include "device/commandset.h"
#include "model/macroediting.h"
#include "model/profileimages.h"
#include "storage/profilefile.h"
#include "storage/profilepaths.h"

#include <array>
#include <mutex>
#include <utility>

namespace tesmarin::app {

// m_documents is declared before m_sync, so it copies `documents` before m_sync takes it by move.
KeyboardService::KeyboardService(device::CommandSet& commands, model::ProfileImages& images,
                                 const device::DefaultKeyMap& defaults, storage::SyncView& view,
                                 storage::DocumentsFolder documents)
    : m_commands(commands), m_images(images), m_documents(documents),
      m_sync(images, commands, defaults, view, std::move(documents)), m_lighting(commands)
{
}

int KeyboardService::activeProfile()
{
    return m_commands.activeProfile();
}

void KeyboardService::writeReportRate(int profile, int choice)
{
    // A profile outside the range is ignored without any traffic; `choice` is cut to its low 8
    // bits.
    if (profile < 0 || profile >= device::kProfileCount)
        return;
    const std::array<std::uint8_t, 1> rate{std::uint8_t(choice)};
    // One session, with no other traffic between its commands.
    const auto sequence = m_commands.lockSequence();
    m_commands.beginSession();
    // Each profile has its own parameter block: profile 2 writes at two block sizes plus the
    // report-rate offset.
    m_commands.writeParams(rate,
                           std::uint16_t(profile * device::kProfileParamsSize + device::kReportRateOffset));
    m_commands.endSession();
}

std::string KeyboardService::workingCopyName() const
{
    // The file name without its extension.
    return workingCopyPath().stem().string();
}

std::filesystem::path KeyboardService::workingCopyPath() const
{
    return storage::workingCopyPath(0, m_documents);
}

std::filesystem::path KeyboardService::profileFolder() const
{
    return storage::profileFolder(m_documents);
}

void KeyboardService::activateProfile(int profile)
{
    m_commands.setActiveProfile(profile);
}

int KeyboardService::enterBootMode()
{
    return m_commands.enterBootMode();
}

int KeyboardService::writeEditImage(const std::filesystem::path& path)
{
    std::lock_guard lock(m_images.imageLock());
    // The lock keeps the image from changing while it is being written.
    return storage::writeProfileFile(path, m_images.editImage());
}

std::optional<model::KeyAssignment> KeyboardService::assignment(int profile, int slot)
{
    std::lock_guard lock(m_images.imageLock());
    // A null record (profile or slot with no record) gives nullopt; a found record is returned as
    // a copy.
    if (const model::KeyAssignment* record = m_images.editImage().recordAt(profile, slot))
        return *record;
    return std::nullopt;
}

bool KeyboardService::storeAssignment(int profile, int slot, const model::KeyAssignment& record)
{
    std::lock_guard lock(m_images.imageLock());
    model::ProfileImage& image = m_images.editImage();
    model::KeyAssignment* target = image.recordAt(profile, slot);
    // Nothing is changed when there is no record at that place.
    if (!target)
        return false;
    // The replaced record's text (a program path or a text block) goes with it.
    image.releaseSlot(profile, slot);
    *target = record;
    return true;
}

std::vector<ui::MacroName> KeyboardService::macroNames()
{
    std::lock_guard lock(m_images.imageLock());
    std::vector<ui::MacroName> names;
    // One id and name per macro, in the image's order.
    for (const model::MacroRecord& macro : m_images.editImage().macros())
        names.push_back({macro.macroId, macro.name()});
    return names;
}

std::vector<model::MacroRecord> KeyboardService::macros()
{
    std::lock_guard lock(m_images.imageLock());
    // std::as_const picks the const macros(); the records are copied out before the lock is
    // released.
    const auto macros = std::as_const(m_images.editImage()).macros();
    return {macros.begin(), macros.end()};
}

bool KeyboardService::isMacroPlayed(std::uint16_t macroId)
{
    std::lock_guard lock(m_images.imageLock());
    return model::isMacroPlayed(m_images.editImage(), macroId);
}

int KeyboardService::commitMacros(std::vector<model::MacroRecord> macros)
{
    std::lock_guard lock(m_images.imageLock());
    return model::commitMacros(m_images.editImage(), std::move(macros));
}

void KeyboardService::clearAssignments(int profile, std::span<const int> records)
{
    std::lock_guard lock(m_images.imageLock());
    // Indices with no record are skipped; the others become a default KeyAssignment.
    for (int index : records)
        if (model::KeyAssignment* record = m_images.editImage().recordAt(profile, index))
            *record = model::KeyAssignment{};
}

} // namespace tesmarin::app
