#pragma once

// The keyboard side of the main window put together from the layers below:
// the command set for the active profile and the report rate, the profile
// images for the key records, and the synchronisation flows. Every call runs
// on the device worker (see ui/main/keyboardside.h).

#include "ui/main/keyboardside.h"

#include <filesystem>
#include <functional>

namespace tesmarin::device {
class CommandSet;
}
namespace tesmarin::model {
class ProfileImages;
}

namespace tesmarin::app {

// The flows of profile synchronisation as the window runs them.
class SyncFlows
{
public:
    virtual ~SyncFlows() = default;
    virtual int syncFromKeyboard(ui::ChangedState changed) = 0;
    virtual void applyToKeyboard() = 0;
    virtual int switchProfile(int profile) = 0;
    virtual void restoreFromFile() = 0;
    virtual void backupToFile() = 0;
};

class KeyboardService final : public ui::KeyboardSide
{
public:
    using DocumentsFolder = std::function<std::filesystem::path()>;

    // flows may be null while the program has none: the flow calls then
    // change nothing. Everything must outlive this object.
    KeyboardService(device::CommandSet& commands, model::ProfileImages& images, DocumentsFolder documents,
                    SyncFlows* flows);

    void setFlows(SyncFlows* flows) { m_flows = flows; }

    int syncFromKeyboard(ui::ChangedState changed) override;
    void applyToKeyboard() override;
    int switchProfile(int profile) override;
    void restoreFromFile() override;
    void backupToFile() override;
    int activeProfile() override;
    void writeReportRate(int profile, int choice) override;
    std::string workingCopyName() const override;
    bool hasAssignment(int profile, int slot) override;
    void clearAssignments(int profile, std::span<const int> records) override;

private:
    device::CommandSet& m_commands;
    model::ProfileImages& m_images;
    DocumentsFolder m_documents;
    SyncFlows* m_flows;
};

} // namespace tesmarin::app
