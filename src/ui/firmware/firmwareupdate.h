#pragma once

// The firmware update as the program offers it from its menus: the update
// dialog, made at its first use and kept for the run.
// UI thread only.

#include "ui/common/dialoghost.h"

#include <QObject>
#include <QString>

namespace tesmarin::ui {

class ActiveProfile;
class CTesmarin_DlgUpdate;
class UpdaterWatch;

class FirmwareUpdate final : public QObject
{
    Q_OBJECT

public:
    // `host` and `active` must outlive the part; the dialog's parent is
    // `window`. The updater the dialog starts is watched; a keyboard loaded
    // again (`active` tells) has come back from its update.
    FirmwareUpdate(QWidget* window, DialogHost host, ActiveProfile& active);

    // The dialog, made at its first use.
    CTesmarin_DlgUpdate& dialog();
    // Shows the dialog. False when it cannot be shown (its skin or pictures
    // are missing): failure() says why, and the program cannot go on.
    bool open();
    QString failure() const;

    // While the dialog is open: its texts in that language.
    void setLanguage(int languageIndex);
    // The program ends: the dialog closes as on Cancel.
    void close();

private:
    CTesmarin_DlgUpdate* opened() const;

    QWidget* m_window;
    DialogHost m_host;
    CTesmarin_DlgUpdate* m_dialog = nullptr;
    UpdaterWatch* m_watch;
};

} // namespace tesmarin::ui
