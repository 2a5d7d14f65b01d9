/*
 * Runs the profile manager dialog: a three-column list of profile files, with one row ticked as
 * the active profile, stored in the settings' profiles section. Opening loads the skin first. It
 * then queues a query of the keyboard's active profile, fills the list from the stored paths (or
 * three working-copy rows) and only then shows the dialog. Add, Load, Delete and ticking set a
 * changed flag that enables Apply. Apply writes every row's path plus a count, activates the
 * ticked on-board profile, reloads from the keyboard and reports the active profile through the
 * applied callback. m_openCount turns away commands and late job steps after a close, and
 * m_applying keeps Apply and Send from being queued twice.
 */
#include "ui/profiles/profilemanager.h"

#include "platform/settings.h"
#include "presentation/languagetexts.h"
#include "storage/keyboardside.h"
#include "storage/profilefile.h"
#include "storage/profilelist.h"
#include "storage/syncview.h"
#include "ui/common/jobqueue.h"
#include "ui/common/prompter.h"
#include "ui/common/uitexts.h"
#include "widgets/focusorder.h"
#include "widgets/skinplacement.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidgetItem>

#include <algorithm>
#include <memory>

namespace tesmarin::ui {

namespace {

// One table pairs each control id with its skin key; makeButtons and place both read it, so the
// ids the buttons send are the ones command switches on.
constexpr SkinnedButton kButtons[] = {
    {CTesmarin_DlgProfile::kOk, "CONTROL_OK"},      {CTesmarin_DlgProfile::kCancel, "CONTROL_CANCEL"},
    {CTesmarin_DlgProfile::kAdd, "FUNC_ADD"},       {CTesmarin_DlgProfile::kLoad, "FUNC_LOAD"},
    {CTesmarin_DlgProfile::kDelete, "FUNC_DELETE"}, {CTesmarin_DlgProfile::kApply, "CONTROL2_APPLY"},
    {CTesmarin_DlgProfile::kSend, "FUNC_SEND"},
};
// The name item keeps the full native path under this role, apart from the shown name, which may
// be an on-board profile name or carry the missing mark.
constexpr int kPathRole = Qt::UserRole;

QString entryKey(int number)
{
    // apply writes the row count under number 0 and the paths under numbers 1..rows.
    return QString::fromStdString(storage::profileListKey(number));
}

} // namespace

CTesmarin_DlgProfile::CTesmarin_DlgProfile(DialogHost host, std::function<void(int)> applied, QWidget* parent)
    : CBaseDialog(parent, toPath(host.paths.profileSkinFile), toPath(host.paths.skinFolder)),
      m_host(std::move(host)), m_applied(std::move(applied)), m_list(new widgets::CReportList(this)),
      m_title(makeTitle(this))
{
    setObjectName(QStringLiteral("CTesmarin_DlgProfile"));
    m_list->setObjectName(QString::number(kList));
    // Headers start empty; languageMessage fills them.
    const widgets::ReportColumn columns[] = {{QString(), 60}, {QString(), 120}, {QString(), 230}};
    m_list->setColumns(columns);
    m_list->setCheckBoxes(widgets::CheckBoxes::Single);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->horizontalHeader()->setStretchLastSection(true); // the folder takes what the list has left
    // A tick counts as an edit and enables Apply.
    connect(m_list, &widgets::CReportList::checkChanged, this, [this] { setChanged(true); });
    m_buttons = makeButtons(this, kButtons, [this](int id) { command(id); });
    // While its keyboard work runs, the dialog takes no input, like the main window.
    m_host.jobs->holdInputOf(this);
}

bool CTesmarin_DlgProfile::openDialog()
{
    // A second opening only brings the open dialog forward and still reports success.
    if (m_openCount > 0) {
        raise();
        activateWindow();
        return true;
    }
    // The skin is loaded before the count rises, so a failure leaves the dialog counted as closed
    // with m_failure filled.
    if (!applySkin(
            *this,
            {{"Profile_normal.jpg", &m_normal}, {"Profile_over.jpg", &m_over}, {"Profile_down.jpg", &m_down}},
            m_failure))
        return false;
    ++m_openCount;
    place();
    languageMessage(m_host.texts->currentIndex());
    m_list->clearRows();
    setChanged(false);
    // The keyboard may have to be asked for its active profile.
    auto active = std::make_shared<int>(-1);
    m_host.jobs->run({[this, active] { *active = m_host.keyboard->activeProfile(); },
                      [this, active] {
                          // A close that comes before the query finishes leaves the list unfilled
                          // and the dialog unshown.
                          if (m_openCount == 0)
                              return; // closed meanwhile (the program is ending)
                          fillList(*active);
                          // The dialog is shown only now, after the list is filled.
                          open();
                      }});
    return true;
}

void CTesmarin_DlgProfile::place()
{
    const widgets::ButtonLooks looks{m_normal, m_over, m_down, m_down, m_normal};
    placeButtons(*this, kButtons, m_buttons, looks);
    widgets::placeControl(m_list, skin(), "PROGRAM_LIST");
    placeTitle(*this, m_title);
    // Tab order follows positions, so it is set after everything is placed.
    widgets::orderTabsByLayout(this);
}

void CTesmarin_DlgProfile::languageMessage(int languageIndex)
{
    // Texts come in the language asked for, which need not be the current one.
    const auto text = [this, languageIndex](const char* key) { return m_host.text(key, languageIndex); };
    setWindowTitle(text("PROFILE_CAPTION"));
    m_title->setText(windowTitle());
    m_list->setAccessibleName(text("EXTRA_PROFILE_LIST"));
    m_list->setHeaderText(kActiveColumn, text("PROFILE_LIST_ACTIVE"));
    m_list->setHeaderText(kNameColumn, text("PROFILE_LIST_NAME"));
    m_list->setHeaderText(kFolderColumn, text("PROFILE_LIST_PATH"));
    button(kAdd)->setToolTip(text("PROFILE_ADD_TIP"));
    button(kLoad)->setToolTip(text("PROFILE_LOAD_TIP"));
    button(kDelete)->setToolTip(text("PROFILE_DELETE_TIP"));
    button(kApply)->setToolTip(text("PROFILE_APPLY"));
    button(kSend)->setToolTip(text("PROFILE_SEND_TIP"));
    button(kOk)->setToolTip(text("PROFILE_OK"));
    button(kCancel)->setToolTip(text("PROFILE_CANCLE"));
}

void CTesmarin_DlgProfile::appendFileRow(const QString& path)
{
    const QFileInfo info(path);
    // The folder always ends in a separator: a file in C:\Profiles shows C:\Profiles\.
    QString folder = QDir::toNativeSeparators(info.absolutePath());
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    const int row = m_list->rowCount();
    const bool workingCopy = info == QFileInfo(nativePath(m_host.keyboard->workingCopyPath()));
    // Only rows 0-2 that are the working copy take an on-board name; the working copy on row 3
    // shows its base name. completeBaseName turns a.b.ext into a.b.
    QString name = workingCopy && row < 3 ? m_host.text(kProfileNameKeys[row]) : info.completeBaseName();
    const bool missing = !info.isFile();
    // The missing mark is added to the shown name only; the path role keeps the real path.
    if (missing)
        name += m_host.text("PROFILE_MISSING");
    m_list->appendRow({QString(), name, folder});
    m_list->item(row, kNameColumn)->setData(kPathRole, QDir::toNativeSeparators(path));
    m_list->item(row, kNameColumn)->setToolTip(QDir::toNativeSeparators(path));
    m_list->setCellGrey(row, kNameColumn, missing);
    m_list->setCellGrey(row, kFolderColumn, missing);
}

QString CTesmarin_DlgProfile::pathOf(int row) const
{
    const QTableWidgetItem* item = m_list->item(row, kNameColumn);
    // A row with no name item gives an empty path.
    return item ? item->data(kPathRole).toString() : QString();
}

QStringList CTesmarin_DlgProfile::storedPaths() const
{
    QStringList paths;
    // With no settings no list is read, and fillList falls back to the three on-board rows.
    if (!m_host.settings)
        return paths;
    const auto read = [this](const std::string& key) {
        return m_host.settings->text(platform::kProfilesSection, QString::fromStdString(key), QString())
            .toStdString();
    };
    const auto exists = [](const std::string& path) {
        return QFileInfo::exists(QString::fromStdString(path));
    };
    for (const std::string& path :
         storage::readProfileList(read, nativePath(m_host.keyboard->workingCopyPath()).toStdString(), exists))
        paths.push_back(QString::fromStdString(path));
    return paths;
}

QString CTesmarin_DlgProfile::profileFolder() const
{
    return nativePath(m_host.keyboard->profileFolder());
}

void CTesmarin_DlgProfile::fillList(int activeProfile)
{
    m_list->clearRows();
    QStringList paths = storedPaths();
    // Until a list is stored: one row per on-board profile, each the working copy.
    if (paths.isEmpty())
        paths = QStringList(3, nativePath(m_host.keyboard->workingCopyPath()));
    for (const QString& path : paths)
        appendFileRow(path);
    // An unknown profile (-1) leaves no row ticked.
    if (activeProfile >= 0)
        m_list->setChecked(activeProfile, true);
    // Cleared after the tick, so a tick made while filling is not counted as an edit.
    setChanged(false);
}

void CTesmarin_DlgProfile::setChanged(bool changed)
{
    m_changed = changed;
    button(kApply)->setEnabled(changed);
}

void CTesmarin_DlgProfile::selectProfileRow(int n)
{
    m_list->setChecked(n, true);
    setChanged(false);
}

void CTesmarin_DlgProfile::command(int id)
{
    // Commands that arrive while the dialog is closed are dropped.
    if (m_openCount == 0)
        return;
    switch (id) {
    case kAdd:
        addProfile();
        break;
    case kLoad:
        loadProfile();
        break;
    case kDelete:
        deleteRow();
        break;
    case kApply:
        apply(false);
        break;
    case kSend:
        sendSelected();
        break;
    case kOk:
        apply(true);
        break;
    case kCancel:
        reject();
        break;
    default:
        break;
    }
}

void CTesmarin_DlgProfile::addProfile()
{
    const QString folder = profileFolder();
    const QString name = m_host.text("PROFILE_NEW");
    // Without a profile folder the proposal is the bare name, left for the prompter to place.
    const QString proposal = folder.isEmpty() ? name : QDir(folder).filePath(name);
    const QString path =
        m_host.prompter->saveFileName(this, qtFileFilter(storage::kProfileFileFilter),
                                      QString::fromLatin1(storage::kProfileFileExtension), proposal);
    if (path.isEmpty())
        return;
    // A row for a file that could not be written would be stored by Apply as
    // a profile that does not exist: the failure is shown with its reason
    // and no row added.
    std::error_code error;
    // Only a return of 1 counts as created.
    if (storage::createDefaultProfileFile(toPath(path), error) != 1) {
        m_host.prompter->inform(this, m_host.text("PROFILE_CREATE_FAILED") + QLatin1Char('\n') +
                                          QDir::toNativeSeparators(path) + QLatin1Char('\n') +
                                          QString::fromStdString(error.message()));
        return;
    }
    appendFileRow(path);
    setChanged(true);
}

void CTesmarin_DlgProfile::loadProfile()
{
    // The file is not read: the row only names it.
    const QString path =
        m_host.prompter->openFileName(this, qtFileFilter(storage::kProfileFileFilter),
                                      QString::fromLatin1(storage::kProfileFileExtension), profileFolder());
    if (path.isEmpty())
        return;
    appendFileRow(path);
    setChanged(true);
}

void CTesmarin_DlgProfile::deleteRow()
{
    const int row = m_list->selectedRow();
    if (row < 0)
        return;
    // The row after it keeps the selection; after the last row, the one before.
    m_list->selectOnly(row + 1 < m_list->rowCount() ? row + 1 : row - 1);
    // Only the row goes; the file on disk is kept.
    m_list->removeRowAt(row);
    setChanged(true);
}

void CTesmarin_DlgProfile::sendSelected()
{
    const int row = m_list->selectedRow();
    // m_applying is shared with apply, so a pending Send or Apply blocks both.
    if (row < 0 || m_applying)
        return;
    const QString path = pathOf(row);
    // A missing file is reported before any question is asked.
    if (!QFileInfo(path).isFile()) {
        m_host.prompter->inform(this, m_host.text("PROFILE_MISSING_FILE") + QLatin1Char('\n') + path);
        return;
    }
    if (!m_host.prompter->ask(this, fillText(m_host.text("PROFILE_SEND_PROMPT"), path)))
        return;
    // The restore checks the file, keeps what the keyboard held and tells
    // every outcome itself; the window then shows what the keyboard holds.
    m_applying = true;
    auto active = std::make_shared<int>(-1);
    m_host.jobs->run({[this, path, active] {
                          storage::KeyboardSide& keyboard = *m_host.keyboard;
                          keyboard.restoreFromPath(toPath(path));
                          *active = keyboard.activeProfile();
                      },
                      [this, active] {
                          // Send leaves the changed flag alone, since the rows themselves did not
                          // change.
                          m_applying = false;
                          if (m_applied)
                              m_applied(*active);
                      }});
}

void CTesmarin_DlgProfile::apply(bool closeAfter)
{
    if (m_applying)
        return;
    const int rows = m_list->rowCount();
    if (m_host.settings) {
        bool stored = true;
        for (int i = 0; i < rows; ++i)
            stored =
                m_host.settings->setText(platform::kProfilesSection, entryKey(i + 1), pathOf(i)) && stored;
        stored = m_host.settings->setText(platform::kProfilesSection, entryKey(0), QString::number(rows)) &&
                 stored;
        // The list goes on to the keyboard all the same; the user learns it will not last.
        if (!stored)
            m_host.prompter->inform(this, writeFailureText(*m_host.texts, m_host.settings->location(),
                                                           m_host.settings->writeError()));
    }
    // The keyboard has three profiles: a tick on a later row changes nothing there.
    const int ticked = m_list->firstChecked();
    m_applying = true;
    auto active = std::make_shared<int>(-1);
    m_host.jobs->run({[this, ticked, active] {
                          storage::KeyboardSide& keyboard = *m_host.keyboard;
                          if (ticked >= 0 && ticked <= 2)
                              keyboard.activateProfile(ticked);
                          // The reload runs whether or not a profile was activated, so the active
                          // profile reported is the keyboard's own answer.
                          keyboard.syncFromKeyboard(storage::ChangedState::Clear);
                          *active = keyboard.activeProfile();
                      },
                      [this, active, closeAfter] {
                          m_applying = false;
                          setChanged(false);
                          if (m_applied)
                              m_applied(*active);
                          // OK closes only a dialog that is still open; a close made meanwhile is
                          // not repeated.
                          if (closeAfter && m_openCount > 0)
                              done(QDialog::Accepted);
                      }});
}

void CTesmarin_DlgProfile::done(int result)
{
    // The guard keeps the count at 0 when done is reached again for a dialog already closed.
    if (m_openCount > 0) {
        setChanged(false);
        --m_openCount;
    }
    CBaseDialog::done(result);
}

void CTesmarin_DlgProfile::keyPressEvent(QKeyEvent* event)
{
    // F1 is not passed on, even when no help handler is set.
    if (event->key() == Qt::Key_F1) {
        if (m_host.openHelp)
            m_host.openHelp();
        return;
    }
    // Enter neither applies nor closes; Escape closes (QDialog).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    CBaseDialog::keyPressEvent(event);
}

} // namespace tesmarin::ui
