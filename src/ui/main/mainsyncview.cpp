/*
 * Adapts the window to storage::SyncView. Most calls pass straight to the WindowSyncView member,
 * while texts and the profile name go to the window itself. On the way, fillText puts a file name
 * into the format-error text without using the text as a printf format, and qtFileFilter turns a
 * '|'-separated filter list into Qt's ';;' form. An empty path from either file dialog becomes
 * nullopt.
 */
#include "ui/main/mainsyncview.h"

#include "ui/main/tesmarindlg.h"

#include <QStringList>

namespace tesmarin::ui {

namespace {

std::optional<std::filesystem::path> optionalPath(const std::filesystem::path& path)
{
    if (path.empty())
        return std::nullopt;
    return path;
}

// The first "%s" of a language text filled with value; "%%" gives "%". The
// text comes from a file, so it is never used as a printf format.
QString fillText(const QString& format, const QString& value)
{
    QString out;
    bool filled = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A '%' at the very end, or before any character other than '%' or the first 's', is
        // copied unchanged. For example, "50%% of %s and %s" with "A" gives "50% of A and %s".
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

} // namespace

QString qtFileFilter(std::string_view filter)
{
    const QStringList parts =
        QString::fromUtf8(filter.data(), qsizetype(filter.size())).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in pairs of description and patterns, and an unpaired last part is dropped.
    // "(*.tsm)|*.tsm|(*.*)|*.*||" splits into six parts; the closing empty pair stops the loop,
    // giving "(*.tsm);;(*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& patterns = parts[i + 1];
        if (description.isEmpty() && patterns.isEmpty())
            break;
        QString patternList = patterns;
        // A description without parentheses gets the patterns appended, so "Text" with "*.a;*.b"
        // becomes "Text (*.a *.b)".
        patternList.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses of the description.
        filters.push_back(description.contains(QLatin1Char('('))
                              ? description
                              : QStringLiteral("%1 (%2)").arg(description, patternList));
    }
    return filters.join(QStringLiteral(";;"));
}

MainSyncView::MainSyncView(CTesmarinDlg& window) : m_window(window), m_view(window) {}

void MainSyncView::showMessage(std::string_view key)
{
    m_view.showMessage(std::string(key));
}

std::string MainSyncView::text(std::string_view key)
{
    return m_window.text(std::string(key).c_str()).toStdString();
}

void MainSyncView::showFormatError(const std::filesystem::path& path, storage::ProfileFileCheck)
{
    // The path is passed as UTF-16, so non-ASCII file names keep their characters in the QString.
    const QString message =
        fillText(m_window.text("PROFILE_FORMAT_ERROR"), QString::fromStdU16String(path.u16string()));
    m_view.showText(message.toStdString());
}

bool MainSyncView::isChanged() const
{
    return m_view.isChanged();
}

void MainSyncView::setChanged(bool changed)
{
    m_view.setChanged(changed);
}

void MainSyncView::redrawKeyButtons()
{
    m_view.redrawKeyButtons();
}

void MainSyncView::refreshProfileName()
{
    m_window.refreshProfileNameFromFlow();
}

storage::Answer MainSyncView::askYesNo(std::string_view key)
{
    // Any answer other than yes from the view counts as No.
    return m_view.askYesNo(std::string(key)) ? storage::Answer::Yes : storage::Answer::No;
}

std::optional<std::filesystem::path> MainSyncView::openFileDialog(std::string_view filter,
                                                                  std::string_view defaultExtension)
{
    return optionalPath(
        m_view.openFileDialog(qtFileFilter(filter).toStdString(), std::string(defaultExtension)));
}

std::optional<std::filesystem::path> MainSyncView::saveFileDialog(std::string_view filter,
                                                                  std::string_view defaultExtension)
{
    return optionalPath(
        m_view.saveFileDialog(qtFileFilter(filter).toStdString(), std::string(defaultExtension)));
}

void MainSyncView::showBusy()
{
    m_view.showBusy();
}

void MainSyncView::hideBusy()
{
    m_view.hideBusy();
}

bool MainSyncView::isKeyEditorOpen() const
{
    return m_view.isKeyEditorOpen();
}

void MainSyncView::sendApplyAndWait()
{
    m_view.sendApplyAndWait();
}

} // namespace tesmarin::ui
