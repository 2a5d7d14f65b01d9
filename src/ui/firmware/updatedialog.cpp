/*
 * Runs the firmware update dialog. Each opening loads the skin and button pictures, shows the
 * chosen updater path and sends the four buttons' clicks through command(). Update checks the
 * chosen file and asks the keyboard to enter boot mode on the job queue. Only when that request
 * returns 1 does it start the updater, through the injected starter when one was given. Backup
 * writes the keyboard's edit image to a chosen profile file in the same way. m_busy blocks every
 * button while a job is out, and m_openCount, raised in openDialog and lowered in done, lets
 * commands through only while the dialog is open.
 */
#include "ui/firmware/updatedialog.h"

#include "platform/shell.h"
#include "presentation/languagetexts.h"
#include "storage/keyboardside.h"
#include "storage/syncview.h"
#include "ui/common/captionstyles.h"
#include "ui/common/jobqueue.h"
#include "ui/common/prompter.h"
#include "widgets/skinplacement.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>

#include <memory>
#include <utility>

namespace tesmarin::ui {

namespace {

// Updaters are Windows programs there; elsewhere they are executable files of
// any name, so every file shows first.
#ifdef Q_OS_WIN
constexpr char kUpdaterFilter[] = "MyType Files (*.exe)|*.exe||";
constexpr char kUpdaterExtension[] = "exe";
#else
// The all-files entry comes first, so the picker starts on it.
constexpr char kUpdaterFilter[] = "(*)|*|MyType Files (*.exe)|*.exe||";
constexpr char kUpdaterExtension[] = "";
#endif

// Each button id paired with the skin key that places it; makeButtons and placeButtons both walk
// this table.
constexpr SkinnedButton kButtons[] = {
    {CTesmarin_DlgUpdate::kOpen, "CONTROL_OPENButton"},
    {CTesmarin_DlgUpdate::kUpdate, "CONTROL_UPButton"},
    {CTesmarin_DlgUpdate::kCancelUpdate, "CONTROL_CUPButton"},
    {CTesmarin_DlgUpdate::kBackup, "CONTROL_BACKUPButton"},
};

} // namespace

CTesmarin_DlgUpdate::CTesmarin_DlgUpdate(DialogHost host, QWidget* parent, UpdaterStarter starter)
    : CBaseDialog(parent, toPath(host.paths.updateSkinFile), toPath(host.paths.skinFolder)),
      m_host(std::move(host)), m_starter(std::move(starter)), m_pathLabel(new QLabel(this)),
      m_combo(new QComboBox(this)), m_title(makeTitle(this))
{
    setObjectName(QStringLiteral("CTesmarin_DlgUpdate"));
    m_buttons = makeButtons(this, kButtons, [this](int id) { command(id); });
    m_pathLabel->setObjectName(QString::number(kPath));
    m_pathLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_combo->setObjectName(QString::number(kCombo));
    m_combo->hide();
    m_host.jobs->holdInputOf(this);
}

bool CTesmarin_DlgUpdate::openDialog()
{
    // A second open only brings the shown dialog forward; the skin and controls are not placed
    // again.
    if (m_openCount > 0) {
        raise();
        activateWindow();
        return true;
    }
    // On failure m_failure holds the message and the open count stays at zero, so every command is
    // still ignored.
    if (!applySkin(*this, {{"update_normal.jpg", &m_normal}, {"update_over.jpg", &m_over}}, m_failure))
        return false;
    ++m_openCount;
    // Every look except the first, resting one uses the over picture.
    const widgets::ButtonLooks looks{m_normal, m_over, m_over, m_over, m_over};
    placeButtons(*this, kButtons, m_buttons, looks);
    widgets::placeControl(m_pathLabel, skin(), "CONTROL_UPStatic");
    widgets::placeControl(m_combo, skin(), "CONTROL_UPCombox");
    placeTitle(*this, m_title);
    // Texts follow the language current at opening; later changes arrive through languageMessage.
    languageMessage(m_host.texts->currentIndex());
    // A path kept from an earlier opening is the one Update would start, so it shows.
    showPath();
    open();
    return true;
}

void CTesmarin_DlgUpdate::languageMessage(int languageIndex)
{
    // Looks each key up at the given index rather than at the host's current language.
    const auto text = [this, languageIndex](const char* key) { return m_host.text(key, languageIndex); };
    setWindowTitle(text("UPDATE_CAPTION"));
    m_title->setText(windowTitle());
    button(kOpen)->setToolTip(text("UPDATE_OPEN_TIP"));
    button(kUpdate)->setToolTip(text("UPDATE_START_TIP"));
    button(kCancelUpdate)->setToolTip(text("UPDATE_CANCEL_TIP"));
    button(kBackup)->setToolTip(text("UPDATE_BACKUP_TIP"));
    m_pathHint = text("UPDATE_PATH_HINT");
    // The hint shows through showPath while no path is chosen, so it is redrawn in the new
    // language.
    showPath();
}

void CTesmarin_DlgUpdate::showPath()
{
    const QString path = QDir::toNativeSeparators(m_path);
    // With no path the hint uses a fixed colour; a chosen path uses lightTextColourName().
    m_pathLabel->setStyleSheet(
        path.isEmpty()
            ? QStringLiteral("QLabel { color: #7d8792; background: transparent; }")
            : QStringLiteral("QLabel { color: %1; background: transparent; }").arg(lightTextColourName()));
    m_pathLabel->setText(m_pathLabel->fontMetrics().elidedText(
        path.isEmpty() ? m_pathHint : path, Qt::ElideMiddle, std::max(m_pathLabel->width(), 1)));
    m_pathLabel->setToolTip(path);
}

void CTesmarin_DlgUpdate::resizeEvent(QResizeEvent* event)
{
    CBaseDialog::resizeEvent(event);
    // The cut depends on the label's width, so the text is cut again after every resize.
    showPath();
}

void CTesmarin_DlgUpdate::inform(const QString& text)
{
    m_host.prompter->inform(this, text);
}

void CTesmarin_DlgUpdate::command(int id)
{
    // Clicks before a successful open, or while a boot request or backup job is out, are dropped.
    if (m_openCount == 0 || m_busy)
        return;
    if (id == kOpen) {
        openFile();
    } else if (id == kUpdate) {
        startUpdate();
    } else if (id == kCancelUpdate) {
        // Cancel forgets the chosen path; Escape, going through QDialog, keeps it.
        m_path.clear();
        showPath();
        done(QDialog::Rejected);
    } else if (id == kBackup) {
        backup();
    }
}

void CTesmarin_DlgUpdate::openFile()
{
    // A cancelled dialog forgets the earlier choice.
    m_path =
        m_host.prompter->openFileName(this, qtFileFilter(kUpdaterFilter),
                                      QString::fromLatin1(kUpdaterExtension), m_host.paths.packageFolder);
    // An empty result from the picker brings the hint back.
    showPath();
}

void CTesmarin_DlgUpdate::startUpdate()
{
    const QFileInfo updater(m_path);
    // A missing path, a folder and a file that does not exist all get the same message.
    if (m_path.isEmpty() || !updater.isFile()) {
        inform(m_host.text("UPDATE_NO_FILE"));
        return;
    }
    // Checked before the keyboard leaves its normal mode, not after.
    if (!updater.isExecutable()) {
        inform(m_host.text("UPDATE_CANNOT_RUN"));
        return;
    }
    // Set before the job is queued and cleared in its completion step, so no second Update or
    // Backup can start in between.
    m_busy = true;
    // Shared so the worker step can hand the boot-mode result to the UI step; only the value 1
    // counts as the keyboard having switched.
    auto handedOver = std::make_shared<int>(0);
    m_host.jobs->run({[this, handedOver] { *handedOver = m_host.keyboard->enterBootMode(); },
                      [this, handedOver] {
                          m_busy = false;
                          if (*handedOver != 1) {
                              inform(m_host.text("UPDATE_NO_BOOT"));
                              return;
                          }
                          // Started directly, in the Package folder, with no arguments.
                          const QString program = std::exchange(m_path, QString());
                          showPath();
                          const QString folder = m_host.paths.packageFolder;
                          // The injected starter is used when present; platform::startProgram with
                          // a normal window is the fallback.
                          const bool started =
                              m_starter
                                  ? m_starter(program, folder)
                                  : platform::startProgram(program, platform::WindowShow::Normal, folder);
                          if (started)
                              done(QDialog::Accepted);
                          else
                              inform(m_host.text("UPDATE_CANNOT_RUN"));
                      }});
}

void CTesmarin_DlgUpdate::backup()
{
    const QString path = m_host.prompter->saveFileName(this, qtFileFilter(storage::kProfileFileFilter),
                                                       QString::fromLatin1(storage::kProfileFileExtension));
    // A cancelled save picker stores nothing and starts no job.
    if (path.isEmpty())
        return;
    m_busy = true;
    struct Written
    {
        int result = 0;
        std::error_code error;
    };
    // The worker step fills result and error and the UI step reads them afterwards, so both steps
    // share one block.
    auto written = std::make_shared<Written>();
    m_host.jobs->run({[this, written, file = toPath(path)] {
                          written->result = m_host.keyboard->writeEditImage(file, written->error);
                      },
                      [this, written, path] {
                          // A result of 1 counts as written; any other value reports the path and
                          // the error_code's message as "path (message)".
                          m_busy = false;
                          // A failure names the file and why.
                          inform(written->result == 1
                                     ? m_host.text("UPDATE_BACKUP_DONE")
                                     : m_host.text("UPDATE_BACKUP_FAILED") + QLatin1Char('\n') +
                                           QStringLiteral("%1 (%2)").arg(
                                               QDir::toNativeSeparators(path),
                                               QString::fromLocal8Bit(written->error.message())));
                      }});
}

void CTesmarin_DlgUpdate::done(int result)
{
    // Guarded so that repeated done calls cannot take the count below zero; openDialog relies on
    // zero meaning closed.
    if (m_openCount > 0)
        --m_openCount;
    CBaseDialog::done(result);
}

void CTesmarin_DlgUpdate::keyPressEvent(QKeyEvent* event)
{
    // Escape closes and keeps the chosen path (QDialog); Enter does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // Escape reaches QDialog here and rejects without going through command, so m_path survives
    // for the next opening.
    CBaseDialog::keyPressEvent(event);
}

} // namespace tesmarin::ui
