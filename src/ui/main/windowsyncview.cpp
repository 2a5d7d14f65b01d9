/*
 * Carries the synchronisation flows' calls from the job queue's worker to the main window. Calls
 * that need an answer (questions, file dialogs, whether the key editor is open, the profile
 * manager's row and flag) go through callOnThreadOf, which makes the worker wait for the UI
 * thread's result. Redraws, the profile name, the Apply button and the busy picture are posted and
 * not awaited. Every user message goes through inform, which drops it once windDown has been
 * called. Values the UI needs from the keyboard side are read on the worker before posting, so the
 * posted lambda only shows them.
 */
#include "ui/main/windowsyncview.h"

#include "keys/keyrecords.h"
#include "ui/common/controlids.h"
#include "ui/common/threadhop.h"
#include "ui/common/uitexts.h"
#include "ui/keys/keyassignments.h"
#include "ui/main/busyindicator.h"
#include "ui/main/tesmarindlg.h"
#include "ui/profiles/profilebar.h"
#include "ui/profiles/profilemanager.h"

#include <memory>

namespace tesmarin::ui {

namespace {

using presentation::fromUtf8;

std::optional<std::filesystem::path> pathOf(const QString& name)
{
    // An empty name from the prompter yields no path, so callers get nullopt rather than an empty
    // path.
    if (name.isEmpty())
        return std::nullopt;
    // Going through UTF-16 keeps names outside the local 8-bit encoding intact.
    return std::filesystem::path(name.toStdU16String());
}

} // namespace

void WindowSyncView::inform(const QString& text)
{
    // Once the program is ending, failures of a flow whose link closed under it are not shown.
    if (m_windingDown)
        return;
    // Capturing text by reference holds only because callOnThreadOf waits until the prompt has
    // been answered.
    callOnThreadOf(&m_window, [this, &text] { m_window.prompter().inform(&m_window, text); });
}

void WindowSyncView::showMessage(std::string_view key)
{
    inform(fromUtf8(text(key)));
}

std::string WindowSyncView::text(std::string_view key)
{
    return m_window.texts().text(key);
}

void WindowSyncView::showFormatError(const std::filesystem::path& path, storage::ProfileFileCheck)
{
    // The reason is not shown; every format problem gives the same text, filled with the file's
    // path.
    inform(fillText(uiText(m_window.texts(), "PROFILE_FORMAT_ERROR"),
                    QString::fromStdU16String(path.u16string())));
}

void WindowSyncView::setChanged(bool changed)
{
    // The flag is stored before posting so that isChanged on any thread sees the new value at
    // once.
    m_changed = changed;
    postToThreadOf(&m_window, [this] {
        // The lambda reads the flag when it runs, not the value passed, so after two quick calls
        // both posts show the latest one.
        m_window.button(control::kApply)->setEnabled(m_changed.load());
        emit m_window.editsChanged();
    });
}

bool WindowSyncView::isProfileManagerChanged() const
{
    // The flag is readable from this thread; a closed manager has it cleared.
    return m_window.profiles().isManagerChanged();
}

void WindowSyncView::clearProfileManagerChanged()
{
    callOnThreadOf(&m_window, [this] {
        // Nothing is done when no profile manager is open; the same holds for selecting a row.
        if (CTesmarin_DlgProfile* manager = m_window.profiles().openedManager())
            manager->setChanged(false);
    });
}

void WindowSyncView::selectProfileManagerRow(int n)
{
    callOnThreadOf(&m_window, [this, n] {
        if (CTesmarin_DlgProfile* manager = m_window.profiles().openedManager())
            manager->selectProfileRow(n);
    });
}

void WindowSyncView::redrawKeyButtons()
{
    // Read here, where the flow holds ImageLock; shown on the UI thread.
    auto records = std::make_shared<const keys::KeyRecords>(
        keys::readRecords(m_window.keyboard(), keys::MarkScope::AllKeys));
    // A shared pointer lets the posted lambda hold the records until the UI thread shows them,
    // after this call has returned.
    postToThreadOf(&m_window, [this, records] { m_window.keys().showSummaries(*records); });
}

void WindowSyncView::refreshProfileName()
{
    // Read on the worker, where the keyboard side is in use; only the number is carried over.
    const int profile = m_window.keyboard().activeProfile();
    postToThreadOf(&m_window,
                   [this, profile] { m_window.activeProfile().set(profile, ActiveProfile::Change::Told); });
}

storage::Answer WindowSyncView::askYesNo(std::string_view key)
{
    const QString question = fromUtf8(text(key));
    const bool yes =
        callOnThreadOf(&m_window, [this, &question] { return m_window.prompter().ask(&m_window, question); });
    return yes ? storage::Answer::Yes : storage::Answer::No;
}

std::optional<std::filesystem::path> WindowSyncView::openFileDialog(std::string_view filter,
                                                                    std::string_view defaultExtension)
{
    const QString filters = qtFileFilter(filter);
    const QString suffix = fromUtf8(defaultExtension);
    return pathOf(callOnThreadOf(
        &m_window, [&] { return m_window.prompter().openFileName(&m_window, filters, suffix); }));
}

std::optional<std::filesystem::path> WindowSyncView::saveFileDialog(std::string_view filter,
                                                                    std::string_view defaultExtension)
{
    const QString filters = qtFileFilter(filter);
    const QString suffix = fromUtf8(defaultExtension);
    return pathOf(callOnThreadOf(
        &m_window, [&] { return m_window.prompter().saveFileName(&m_window, filters, suffix); }));
}

void WindowSyncView::showWriteFailure(const std::filesystem::path& path, const std::error_code& error,
                                      storage::WrittenFile file)
{
    const QString name = QString::fromStdU16String(path.u16string());
    const QString reason = QString::fromLocal8Bit(error.message());
    // The working copy gets its own text with the name and reason as one filled value, "name
    // (reason)"; every other file uses the common write-failure text.
    if (file == storage::WrittenFile::WorkingCopy)
        inform(fillText(uiText(m_window.texts(), "EXTRA_WORKING_COPY_NOT_SAVED"),
                        QStringLiteral("%1 (%2)").arg(name, reason)));
    else
        inform(writeFailureText(m_window.texts(), name, reason));
}

void WindowSyncView::showRestoreKept(const std::filesystem::path& kept)
{
    inform(fillText(uiText(m_window.texts(), "EXTRA_RESTORE_KEPT"),
                    QString::fromStdU16String(kept.u16string())));
}

void WindowSyncView::showBusy()
{
    postToThreadOf(&m_window, [this] { m_window.busy().show(); });
}

void WindowSyncView::hideBusy()
{
    postToThreadOf(&m_window, [this] { m_window.busy().hide(); });
}

bool WindowSyncView::isKeyEditorOpen() const
{
    // Waits for the UI thread's answer, so the flow sees the editor's state at that moment.
    return callOnThreadOf(&m_window, [this] { return m_window.keys().isEditorOpen(); });
}

} // namespace tesmarin::ui
