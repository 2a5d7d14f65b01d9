#pragma once

// What the synchronisation flows need from the main window, callable from the
// device worker: each call that needs the UI thread is carried out there,
// and questions and file dialogs make the worker wait, never the UI.

#include <filesystem>
#include <string>

namespace tesmarin::ui {

class CTesmarinDlg;

class WindowSyncView
{
public:
    explicit WindowSyncView(CTesmarinDlg& window) : m_window(window) {}

    bool isChanged() const;
    // SetChanged: the flag and the Apply button together.
    void setChanged(bool changed);
    // The profile manager keeps a changed flag of its own while it is open.
    bool isProfileManagerChanged() const;
    // Marks of the key and G buttons from the active profile's records; the
    // caller may hold ImageLock.
    void redrawKeyButtons();
    // A box with the language text of `key` and OK.
    void showMessage(const std::string& key);
    // The language text of `key` (a format filled by the caller) with OK.
    void showText(const std::string& text);
    // Yes/No on the language text of `key`, No the default; true for Yes.
    bool askYesNo(const std::string& key);
    // Empty when the user cancels.
    std::filesystem::path openFileDialog(const std::string& filter, const std::string& suffix);
    std::filesystem::path saveFileDialog(const std::string& filter, const std::string& suffix);
    void showBusy();
    void hideBusy();
    bool isKeyEditorOpen() const;
    // The Apply command, run to its end before this returns.
    void sendApplyAndWait();

private:
    CTesmarinDlg& m_window;
};

} // namespace tesmarin::ui
