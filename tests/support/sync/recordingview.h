/*
 * Stands in for the window the sync flows drive. Each notifying call appends a text entry to a
 * CallLog, which tests read back with takeLog or check with saw. The public fields script the
 * answers: the change flags, the editor-open state, the yes/no answer and the paths the file
 * dialogs return. onBusy lets a test step in just as an Apply starts. The getters and
 * clearProfileManagerChanged answer or change the state without logging anything.
 */
#pragma once

#include "calllog.h"
#include "storage/syncview.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesmarin::testsupport {

// A SyncView that records what the flows ask of the window and answers from
// scripted replies.
class RecordingView : public storage::SyncView
{
public:
    void showMessage(std::string_view key) override { log("message " + std::string(key)); }
    std::string text(std::string_view key) override
    {
        // Echoes every key back as its own text, so logged messages name their key. Only the
        // new-macro prefix gets real text, so new macro names come out as "Macro ...".
        return key == device::kNewMacroPrefixKey ? std::string("Macro ") : std::string(key);
    }
    void showFormatError(const std::filesystem::path&, storage::ProfileFileCheck) override
    {
        log("format error");
    }

    bool isChanged() const override { return changed; }
    // Both stores the flag for isChanged and logs it, so tests see each change and its order.
    void setChanged(bool value) override
    {
        changed = value;
        log(value ? "changed" : "unchanged");
    }
    bool isProfileManagerChanged() const override { return managerChanged; }
    // Clears the flag without a log entry.
    void clearProfileManagerChanged() override { managerChanged = false; }
    void selectProfileManagerRow(int n) override { log("select row " + std::to_string(n)); }
    void redrawKeyButtons() override { log("redraw"); }
    void refreshProfileName() override { log("profile name"); }
    storage::Answer askYesNo(std::string_view key) override
    {
        log("ask " + std::string(key));
        return answer;
    }
    std::optional<std::filesystem::path> openFileDialog(std::string_view filter,
                                                        std::string_view extension) override
    {
        log("open dialog " + std::string(filter) + " " + std::string(extension));
        return openPath;
    }
    std::optional<std::filesystem::path> saveFileDialog(std::string_view filter,
                                                        std::string_view extension) override
    {
        log("save dialog " + std::string(filter) + " " + std::string(extension));
        return savePath;
    }
    void showRestoreKept(const std::filesystem::path& kept) override
    {
        // Logs only the name of the folder holding the kept file, not its full path.
        log("kept " + kept.parent_path().filename().string());
    }
    void showWriteFailure(const std::filesystem::path& path, const std::error_code& error,
                          storage::WrittenFile file) override
    {
        // For example: "working copy write failed a.ini: <system message>". The prefix appears
        // only for WrittenFile::WorkingCopy.
        log(std::string(file == storage::WrittenFile::WorkingCopy ? "working copy " : "") + "write failed " +
            path.filename().string() + ": " + error.message());
    }
    void showBusy() override
    {
        log("busy");
        // The hook runs after "busy" is logged, so anything it does shows up after that entry.
        if (onBusy)
            onBusy();
    }
    void hideBusy() override { log("idle"); }
    bool isKeyEditorOpen() const override { return editorOpen; }

    std::vector<std::string> takeLog() { return m_log.take(); }
    bool saw(const std::string& entry) const { return m_log.contains(entry); }

    bool changed = false;
    bool managerChanged = false;
    bool editorOpen = false;
    // Unless a test sets it, every question is answered No.
    storage::Answer answer = storage::Answer::No;
    std::optional<std::filesystem::path> openPath;
    std::optional<std::filesystem::path> savePath;
    // Runs as the busy indicator shows (an Apply starts).
    std::function<void()> onBusy;

private:
    void log(std::string entry) { m_log.add(std::move(entry)); }

    CallLog m_log;
};

} // namespace tesmarin::testsupport
