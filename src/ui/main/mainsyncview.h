#pragma once

// The main window as the synchronisation flows see it (storage::SyncView),
// called on the device worker. Whatever needs the UI thread is carried out
// there; questions and file dialogs make the worker wait, never the UI.

#include "storage/syncview.h"
#include "ui/main/windowsyncview.h"

#include <QString>

namespace tesmarin::ui {

class CTesmarinDlg;

// "(*.tsm)|*.tsm|(*.*)|*.*||" as the filter list of a Qt file dialog.
QString qtFileFilter(std::string_view filter);

class MainSyncView final : public storage::SyncView
{
public:
    explicit MainSyncView(CTesmarinDlg& window);

    // device::CodecView
    void showMessage(std::string_view key) override;
    std::string text(std::string_view key) override;
    // storage::ProfileFileView
    void showFormatError(const std::filesystem::path& path, storage::ProfileFileCheck reason) override;

    bool isChanged() const override;
    void setChanged(bool changed) override;
    // The profile manager is not part of the program yet: it is never open.
    bool isProfileManagerChanged() const override { return false; }
    void clearProfileManagerChanged() override {}
    void selectProfileManagerRow(int) override {}
    void redrawKeyButtons() override;
    void refreshProfileName() override;
    storage::Answer askYesNo(std::string_view key) override;
    std::optional<std::filesystem::path> openFileDialog(std::string_view filter,
                                                        std::string_view defaultExtension) override;
    std::optional<std::filesystem::path> saveFileDialog(std::string_view filter,
                                                        std::string_view defaultExtension) override;
    void showBusy() override;
    void hideBusy() override;
    bool isKeyEditorOpen() const override;
    void sendApplyAndWait() override;

private:
    CTesmarinDlg& m_window;
    WindowSyncView m_view;
};

} // namespace tesmarin::ui
