/*
 * Implements the apply snapshot's accessors and the ProfileImages calls that build and free the
 * snapshot. takeSnapshot holds ImageLock and then SnapshotLock for its whole run and discards the
 * previous snapshot first. It then copies block 1 with a rewritten header, the macro list and a
 * zero-filled string area sized to stringBytes, before handing the result to the consumer.
 */
#include "model/profileimages.h"

#include <new>

namespace tesmarin::model {

const KeyAssignment* ApplySnapshot::recordAt(int profile, int index) const
{
    if (!mainBlock || profile < 0 || profile >= kProfileAreaCount || index < 0 || index >= kRecordsPerArea)
        return nullptr;
    // Records lie area after area, 512 per area, so profile 1, index 3 is element 515.
    return &mainBlock->records[std::size_t(profile) * kRecordsPerArea + std::size_t(index)];
}

void ApplySnapshot::release()
{
    stringArea = std::vector<std::uint8_t>();
    macros = std::vector<MacroRecord>();
    mainBlock.reset();
}

int ProfileImages::macroIndexOfId(std::uint16_t id)
{
    std::scoped_lock lock(m_imageLock);
    return m_editImage.macroIndexOfId(id);
}

int ProfileImages::takeSnapshot(const SnapshotConsumer& consume)
{
    std::scoped_lock imageLock(m_imageLock);
    std::scoped_lock snapshotLock(m_snapshotLock);
    m_snapshot.release();
    const ImageMainBlock* source = m_editImage.mainBlock();
    if (!source)
        return 0;
    try {
        m_snapshot.mainBlock = std::make_unique<ImageMainBlock>(*source);
        m_snapshot.mainBlock->header.rewrite(m_editImage.macroCount(), m_editImage.stringBytes());
        const auto macros = m_editImage.macros();
        m_snapshot.macros.assign(macros.begin(), macros.end());
        m_snapshot.stringArea.assign(m_editImage.stringBytes(), 0);
    } catch (const std::exception&) {
        return 0;
    }
    // Reached only when every allocation succeeded; the area was zero-filled above, as
    // refreshStringOffsets requires.
    m_editImage.refreshStringOffsets(m_snapshot.stringArea);
    // Without a consumer the snapshot is left built and 1 is returned.
    return consume ? consume(m_snapshot) : 1;
}

void ProfileImages::releaseAll()
{
    {
        std::scoped_lock lock(m_imageLock);
        m_editImage.releaseStrings();
        m_editImage.releaseHeader();
        m_editImage.releaseMacros();
    }
    std::scoped_lock lock(m_snapshotLock);
    m_snapshot.release();
}

} // namespace tesmarin::model
