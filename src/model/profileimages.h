#pragma once

// The two profile images of the program, the edit image and the apply
// snapshot, with the two locks that guard them.

#include "model/profileimage.h"

#include <functional>
#include <mutex>

namespace tesmarin::model {

// Guards every block of the edit image. Recursive because the keyboard
// encoder, which runs inside takeSnapshot, takes it again through
// macroIndexOfId. When both locks are needed, ImageLock is taken first.
class ImageLock : public std::recursive_mutex
{
};

// Guards the apply snapshot.
class SnapshotLock : public std::recursive_mutex
{
};

// A copy of the edit image taken each time the configuration is sent to the
// keyboard; the keyboard encoder reads only this. The string slots and
// stringBytes are replaced by the string area laid out as in a file.
struct ApplySnapshot
{
    std::unique_ptr<ImageMainBlock> mainBlock;
    std::vector<MacroRecord> macros;
    std::vector<std::uint8_t> stringArea;

    std::uint16_t macroCount() const { return std::uint16_t(macros.size()); }
    // nullptr outside areas 0-3, indices 0-511, or before the first snapshot.
    const KeyAssignment* recordAt(int profile, int index) const;
    void release();
};

// Owns both images and both locks; created once at start-up and destroyed
// after the main window has closed.
class ProfileImages
{
public:
    ImageLock& imageLock() { return m_imageLock; }
    SnapshotLock& snapshotLock() { return m_snapshotLock; }
    // Hold imageLock() while using it.
    ProfileImage& editImage() { return m_editImage; }
    // Hold snapshotLock() while using it.
    const ApplySnapshot& snapshot() const { return m_snapshot; }

    // macroIndexOfId of the edit image, under ImageLock.
    int macroIndexOfId(std::uint16_t id);

    // Receives the finished snapshot while SnapshotLock is held and returns
    // the result of takeSnapshot (1 success, 0 failure).
    using SnapshotConsumer = std::function<int(const ApplySnapshot&)>;

    // Copies the edit image into the snapshot and hands it to consume (the
    // keyboard encoder and uploader). The string offsets are refreshed in the
    // edit image's records. Takes ImageLock and then SnapshotLock. Returns 0
    // without calling consume when the edit image has no block 1 or memory is
    // short; the snapshot is then rebuilt from scratch next time.
    int takeSnapshot(const SnapshotConsumer& consume);

    // The exit sequence: releases the edit image under ImageLock, then the
    // snapshot under SnapshotLock, never holding both.
    void releaseAll();

private:
    ImageLock m_imageLock;
    SnapshotLock m_snapshotLock;
    ProfileImage m_editImage;
    ApplySnapshot m_snapshot;
};

} // namespace tesmarin::model
