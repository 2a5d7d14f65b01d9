#pragma once

// The profile manager: a list of profile files, one of which is ticked as the
// keyboard's active profile. Add creates a new profile file with the default
// configuration, Load adds an existing file, Delete removes a row (the file
// stays), Send sends the selected file to the keyboard (a restore, after a
// question), Apply stores the list in the settings, makes the ticked profile
// the keyboard's active one (rows 1-3 only: the keyboard has three) and
// reloads the configuration from the keyboard. The list stored by Apply is
// the one the next opening shows; until one is stored, the three on-board
// profiles are listed, each standing for the working copy. The profile bar
// owns one for the run and opens it window-modal from its profile button.
//
// Threads: UI thread only; the keyboard work of opening and Apply runs on
// the job queue. isChanged() may be read from any thread (the profile switch
// of the main window reads it from the job queue's worker).

#include "ui/common/dialoghost.h"
#include "widgets/imagebutton.h"
#include "widgets/reportlist.h"

#include <QHash>

#include <atomic>
#include <filesystem>

namespace tesmarin::ui {

class CTesmarin_DlgProfile final : public presentation::CBaseDialog
{
    Q_OBJECT

public:
    // Controls.
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kList = 1007;
    static constexpr int kLoad = 1008;
    static constexpr int kAdd = 1010;
    static constexpr int kDelete = 1011;
    static constexpr int kApply = 1012;
    static constexpr int kSend = 1014;
    // Columns of the list.
    static constexpr int kActiveColumn = 0;
    static constexpr int kNameColumn = 1;
    static constexpr int kFolderColumn = 2;

    // `applied` runs on the UI thread after Apply reloaded the keyboard's
    // profile, with the keyboard's active profile (-1 unknown).
    CTesmarin_DlgProfile(DialogHost host, std::function<void(int activeProfile)> applied,
                         QWidget* parent = nullptr);

    // Initialises the dialog and shows it once the list is filled (the
    // keyboard is asked for its active profile first). False when the skin or
    // a button picture cannot be loaded: failureMessage() says which, and the
    // program cannot go on.
    bool openDialog();
    QString failureMessage() const { return m_failure; }

    // Opened and not yet closed: 1 while open, else 0.
    int openCount() const { return m_openCount; }
    // Rows changed since they were filled or applied; Apply is enabled with it.
    bool isChanged() const { return m_changed.load(); }
    void setChanged(bool changed);
    // Ticks row n (the profile switch of the main window) and clears the changed flag.
    void selectProfileRow(int n);

    // A control's command (the buttons' clicks).
    void command(int id);
    // The texts again, in that language.
    void languageMessage(int languageIndex);

    widgets::CReportList* list() const { return m_list; }
    widgets::CImageButton* button(int id) const { return m_buttons.value(id, nullptr); }
    // The file a row stands for, as the settings store it.
    QString pathOf(int row) const;
    // Whether an Apply is on its way (its keyboard work queued or running).
    bool isApplying() const { return m_applying; }

public slots:
    // Every close (OK after Apply; Cancel, Escape and the system close
    // without): the changed flag clears and the open count falls.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addProfile();
    void loadProfile();
    void deleteRow();
    void sendSelected();
    // A row for the file: empty, name, folder; a file that is not there is
    // marked missing. Rows 0-2 that stand for the working copy are named
    // after their on-board profile.
    void appendFileRow(const QString& path);
    // The list Apply stored, empty when none was.
    QStringList storedPaths() const;
    void apply(bool closeAfter);
    void fillList(int activeProfile);
    void place();
    QString profileFolder() const;

    DialogHost m_host;
    std::function<void(int)> m_applied;
    widgets::CReportList* m_list;
    QLabel* m_title;
    DialogButtons m_buttons;
    widgets::ButtonLooks m_looks;
    QPixmap m_normal, m_over, m_down;
    QString m_failure;
    int m_openCount = 0;
    std::atomic<bool> m_changed{false};
    bool m_applying = false;
};

} // namespace tesmarin::ui
