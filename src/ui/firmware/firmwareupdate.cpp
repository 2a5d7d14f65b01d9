/*
 * Holds the firmware update dialog for one main window. The dialog is built on first use and kept,
 * and every updater it starts is handed to the shared UpdaterWatch. The watch is told that the
 * keyboard is back when the active profile reports a load. Language changes and closing reach the
 * dialog only while it is open.
 */
#include "ui/firmware/firmwareupdate.h"

#include "ui/common/activeprofile.h"
#include "ui/firmware/updatedialog.h"
#include "ui/firmware/updaterwatch.h"

namespace tesmarin::ui {

FirmwareUpdate::FirmwareUpdate(QWidget* window, DialogHost host, ActiveProfile& active)
    : QObject(window), m_window(window), m_host(std::move(host)), m_watch(new UpdaterWatch(window, m_host))
{
    connect(&active, &ActiveProfile::changed, m_watch, [this](int profile, ActiveProfile::Change change) {
        // A negative profile index means no profile is active, so only a real load counts as the
        // keyboard's return.
        if (profile >= 0 && change == ActiveProfile::Change::Loaded)
            m_watch->keyboardArrived();
    });
}

CTesmarin_DlgUpdate& FirmwareUpdate::dialog()
{
    if (!m_dialog)
        m_dialog =
            new CTesmarin_DlgUpdate(m_host, m_window, [this](const QString& program, const QString& folder) {
                return m_watch->start(program, folder);
            });
    return *m_dialog;
}

bool FirmwareUpdate::open()
{
    return dialog().openDialog();
}

QString FirmwareUpdate::failure() const
{
    return m_dialog ? m_dialog->failureMessage() : QString();
}

CTesmarin_DlgUpdate* FirmwareUpdate::opened() const
{
    // Open means an open count above zero, so a dialog that was made but is now closed is left
    // alone.
    return m_dialog && m_dialog->openCount() > 0 ? m_dialog : nullptr;
}

void FirmwareUpdate::setLanguage(int languageIndex)
{
    if (CTesmarin_DlgUpdate* dialog = opened())
        dialog->languageMessage(languageIndex);
}

void FirmwareUpdate::close()
{
    if (CTesmarin_DlgUpdate* dialog = opened())
        dialog->reject();
}

} // namespace tesmarin::ui
