#pragma once

// The main window as the synchronisation flows see it (storage::SyncView).
// The flows call it on the job queue's worker; whatever needs the UI thread is
// carried out there. Questions and file dialogs make the worker wait, never
// the UI; redraws and the busy picture are posted. The unapplied-changes flag
// lives here, readable from any thread.

#include "storage/syncview.h"

#include <QString>

#include <atomic>

namespace tesmarin::ui {

class CTesmarinDlg;

class WindowSyncView final : public storage::SyncView
{
public:
    explicit WindowSyncView(CTesmarinDlg& window) : m_window(window) {}

    // device::CodecView
    void showMessage(std::string_view key) override;
    std::string text(std::string_view key) override;
    // storage::ProfileFileView
    void showFormatError(const std::filesystem::path& path, storage::ProfileFileCheck reason) override;

    bool isChanged() const override { return m_changed.load(); }
    // SetChanged: the flag and the Apply button together.
    void setChanged(bool changed) override;
    bool isProfileManagerChanged() const override;
    void clearProfileManagerChanged() override;
    void selectProfileManagerRow(int n) override;
    void redrawKeyButtons() override;
    void refreshProfileName() override;
    storage::Answer askYesNo(std::string_view key) override;
    std::optional<std::filesystem::path> openFileDialog(std::string_view filter,
                                                        std::string_view defaultExtension) override;
    std::optional<std::filesystem::path> saveFileDialog(std::string_view filter,
                                                        std::string_view defaultExtension) override;
    void showWriteFailure(const std::filesystem::path& path, const std::error_code& error,
                          storage::WrittenFile file) override;
    void showRestoreKept(const std::filesystem::path& kept) override;
    void showBusy() override;
    void hideBusy() override;
    bool isKeyEditorOpen() const override;

    // The program is ending: a flow that fails now (the link is closed under
    // it) tells the user nothing. Any thread.
    void windDown() { m_windingDown = true; }

private:
    void inform(const QString& text);

    CTesmarinDlg& m_window;
    std::atomic<bool> m_changed{false};
    std::atomic<bool> m_windingDown{false};
};

} // namespace tesmarin::ui
