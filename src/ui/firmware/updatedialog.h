#pragma once

// The firmware update dialog: the user picks an updater program (normally
// from the Package folder), the keyboard is sent into its boot mode and the
// updater is started on its own; it then updates the keyboard by itself.
// Backup writes the current configuration to a profile file first. The main
// window owns one for the run; the chosen path is kept between openings.
//
// The updater must be a file the user may run: that is checked before the
// keyboard is sent to boot mode, so a file that cannot be started never
// leaves the keyboard stranded there.
//
// Threads: UI thread only; the boot-mode request and the backup's write of
// the edit image run on the job queue.

#include "ui/common/dialoghost.h"
#include "widgets/imagebutton.h"

#include <QHash>

#include <functional>

class QComboBox;
class QLabel;

namespace tesmarin::ui {

class CTesmarin_DlgUpdate final : public presentation::CBaseDialog
{
    Q_OBJECT

public:
    static constexpr int kCommand = 32780; // the command that opens it
    // Controls.
    static constexpr int kUpdate = 1147;
    static constexpr int kCombo = 1178; // hidden, no function
    static constexpr int kPath = 1179;
    static constexpr int kCancelUpdate = 1180;
    static constexpr int kOpen = 1181;
    static constexpr int kBackup = 1182;

    // Starts the updater program in a folder, with no arguments; false when
    // it cannot be started.
    using UpdaterStarter = std::function<bool(const QString& program, const QString& folder)>;

    // Without `starter` the updater is started on its own and not watched.
    explicit CTesmarin_DlgUpdate(DialogHost host, QWidget* parent = nullptr, UpdaterStarter starter = {});

    // Initialises and shows the dialog. False when the skin or a button
    // picture cannot be loaded: failureMessage() says which, and the program
    // cannot go on.
    bool openDialog();
    QString failureMessage() const { return m_failure; }
    int openCount() const { return m_openCount; }

    // The chosen updater; empty when none is.
    QString chosenPath() const { return m_path; }

    void command(int id);
    void languageMessage(int languageIndex);

    widgets::CImageButton* button(int id) const { return m_buttons.value(id, nullptr); }
    QLabel* pathLabel() const { return m_pathLabel; }
    // Whether a boot-mode request or a backup is on its way.
    bool isBusy() const { return m_busy; }

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openFile();
    void startUpdate();
    void backup();
    void showPath();
    void inform(const QString& text);

    DialogHost m_host;
    UpdaterStarter m_starter;
    DialogButtons m_buttons;
    QLabel* m_pathLabel;
    QComboBox* m_combo;
    QLabel* m_title;
    QPixmap m_normal, m_over;
    QString m_failure;
    QString m_path;
    QString m_pathHint; // shown while no updater is chosen
    int m_openCount = 0;
    bool m_busy = false;
};

} // namespace tesmarin::ui
