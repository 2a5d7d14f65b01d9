#include "ui/main/windowsyncview.h"

#include "ui/common/threadhop.h"
#include "ui/main/tesmarindlg.h"

#include <memory>

namespace tesmarin::ui {

namespace {

using presentation::fromUtf8;

std::optional<std::filesystem::path> pathOf(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    return std::filesystem::path(name.toStdU16String());
}

} // namespace

QString fillText(const QString& format, const QString& value)
{
    QString out;
    bool filled = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%') && i + 1 < format.size()) {
            if (format[i + 1] == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (format[i + 1] == QLatin1Char('s') && !filled) {
                out += value;
                filled = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void WindowSyncView::inform(const QString& text)
{
    if (m_window.isWindingDown())
        return;
    callOnThreadOf(&m_window, [this, &text] { m_window.prompter().inform(&m_window, text); });
}

void WindowSyncView::showMessage(std::string_view key)
{
    inform(fromUtf8(text(key)));
}

std::string WindowSyncView::text(std::string_view key)
{
    return m_window.text(std::string(key).c_str()).toStdString();
}

void WindowSyncView::showFormatError(const std::filesystem::path& path, storage::ProfileFileCheck)
{
    inform(fillText(m_window.text("PROFILE_FORMAT_ERROR"), QString::fromStdU16String(path.u16string())));
}

void WindowSyncView::setChanged(bool changed)
{
    m_changed = changed;
    postToThreadOf(&m_window, [this] { m_window.showChanged(m_changed.load()); });
}

bool WindowSyncView::isProfileManagerChanged() const
{
    // The flag is readable from this thread; a closed manager has it cleared.
    return m_window.isProfileManagerChanged();
}

void WindowSyncView::clearProfileManagerChanged()
{
    callOnThreadOf(&m_window, [this] {
        if (CTesmarin_DlgProfile* profiles = m_window.openProfileManager())
            profiles->setChanged(false);
    });
}

void WindowSyncView::selectProfileManagerRow(int n)
{
    callOnThreadOf(&m_window, [this, n] {
        if (CTesmarin_DlgProfile* profiles = m_window.openProfileManager())
            profiles->selectProfileRow(n);
    });
}

void WindowSyncView::redrawKeyButtons()
{
    // Read here, where the flow holds ImageLock; shown on the UI thread.
    auto records =
        std::make_shared<const KeyRecords>(KeyGrid::readRecords(m_window.keyboard(), MarkScope::AllKeys));
    postToThreadOf(&m_window, [this, records] { m_window.showSummaries(*records); });
}

void WindowSyncView::refreshProfileName()
{
    const int profile = m_window.keyboard().activeProfile();
    postToThreadOf(&m_window, [this, profile] { m_window.showProfileName(profile); });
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

void WindowSyncView::showWriteFailure(const std::filesystem::path& path, const std::error_code& error)
{
    inform(m_window.writeFailureText(QString::fromStdU16String(path.u16string()),
                                     QString::fromLocal8Bit(error.message())));
}

void WindowSyncView::showBusy()
{
    postToThreadOf(&m_window, [this] { m_window.showBusy(); });
}

void WindowSyncView::hideBusy()
{
    postToThreadOf(&m_window, [this] { m_window.hideBusy(); });
}

bool WindowSyncView::isKeyEditorOpen() const
{
    return callOnThreadOf(&m_window, [this] { return m_window.isEditorOpen(); });
}

void WindowSyncView::sendApplyAndWait()
{
    // The switch question's Yes: Apply runs here, inside the running job.
    m_window.keyboard().applyToKeyboard();
}

} // namespace tesmarin::ui
