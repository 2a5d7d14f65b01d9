#pragma once

// The main window: the keyboard as a grid of picture buttons with the
// profile, Apply, Default, flip and report-rate buttons, the button menu, the
// tray icon and the window messages. It spends most of its life hidden.
//
// Threads: UI thread only. Device presence reaches the window through
// MainPresenceListener and the synchronisation flows through WindowSyncView;
// both carry their calls here. Keyboard work runs as jobs of the job queue,
// one at a time in the order they arrive: a click starts one, and so do the
// profile ('PROF') and bank ('LED') messages and the lighting refresh (timer
// 1051). While a job runs, the user's input to this window is held back and
// the window keeps painting; messages arriving meanwhile wait their turn.

#include "platform/messages.h"
#include "platform/paths.h"
#include "presentation/basedialog.h"
#include "presentation/languagetexts.h"
#include "ui/common/jobqueue.h"
#include "ui/common/keyboardside.h"
#include "ui/common/keyeditor.h"
#include "ui/common/keygrid.h"
#include "ui/common/prompter.h"
#include "ui/dialogs/dlgprofile.h"
#include "ui/dialogs/dlgupdate.h"
#include "ui/lighting/lightingpanel.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/busyindicator.h"
#include "ui/main/mainbuttons.h"
#include "ui/main/windowsyncview.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QMenu;

namespace tesmarin::platform {
class SettingsStore;
class NamedEvents;
} // namespace tesmarin::platform

namespace tesmarin::widgets {
class CTrayIcon;
}

namespace tesmarin::ui {

// Makes the window's keyboard side, given the view through which the flows
// reach the window.
using KeyboardFactory = std::function<std::unique_ptr<KeyboardSide>(storage::SyncView& view)>;

class CTesmarinDlg;

// What the application gives the window; everything must outlive it.
struct MainWindowParts
{
    platform::ModulePaths paths;
    presentation::LanguageTexts* texts = nullptr;
    platform::SettingsStore* settings = nullptr; // the application store ("PROFILES")
    KeyboardFactory keyboard;
    KeyEditorFactory editor; // empty: the key assignment editor
    Prompter* prompter = nullptr;
    platform::NamedEvents* namedEvents = nullptr; // null: none are created
    std::filesystem::path lightingOptionFile;     // empty: the panel's fold is not kept
    // Steps of the initialisation and the exit sequence that belong to the
    // application: starting device watching, answering handshakes, letting
    // go of the instance lock, releasing the profile images. Any may be empty.
    std::function<void()> startDeviceLink;
    std::function<void(CTesmarinDlg&)> markReady;
    std::function<void()> releaseInstance;
    std::function<void()> releaseImages;
};

class CTesmarinDlg : public presentation::CBaseDialog, public EditorHost
{
    Q_OBJECT

public:
    static constexpr int kDialogId = 102;
    static constexpr char kFlipKey[] = "Flip";

    explicit CTesmarinDlg(MainWindowParts parts, QWidget* parent = nullptr);
    ~CTesmarinDlg() override;

    // The window initialisation, in order. False when the skin's background
    // or shape picture cannot be loaded (skinFailureMessage() says which);
    // the program cannot go on then.
    bool initialise();

    // --- Window messages -------------------------------------------------
    // Handles a message; the answer (always 0 here). Numbers and tags as in
    // platform/messages.h; unknown wParams are ignored.
    std::uint32_t windowMessage(const platform::WindowMessage& message);
    // Handles the message later. Any thread.
    void postWindowMessage(const platform::WindowMessage& message);
    // A menu command or control notification.
    void command(int id);
    // A system-menu command (16: About).
    void systemCommand(int id);

    // --- From device presence ---------------------------------------------
    // The 'PROF' message: loads the keyboard; `handled` once done.
    void profileMessage(std::function<void()> handled);
    // The 'LED' message: the G keys of that bank (0 A, 1 B); `handled` once done.
    void bankMessage(int bank, std::function<void()> handled);
    // The last device count seen; Open shows the window only when it is > 0.
    void setDeviceCount(int count) { m_deviceCount = count; }
    void hideWindow();
    // Timer 1051: the keyboard changed its lighting.
    void requestLightingRefresh() { m_lightingTimer.start(); }
    bool isInitDone() const { return m_initDone; }
    // The program is ending: a flow that fails now (the link is closed under
    // it) tells the user nothing. Readable from any thread.
    void windDown() { m_windingDown = true; }
    bool isWindingDown() const { return m_windingDown; }

    // --- What the flows change -------------------------------------------
    bool isChanged() const { return m_view.isChanged(); }
    // SetChanged: the flag and the Apply button together.
    void setChanged(bool changed) override { m_view.setChanged(changed); }
    void showChanged(bool changed);
    // Marks and summaries of the key buttons (the G keys in the current bank).
    void showSummaries(const KeyRecords& records) override;
    void showProfileName(int activeProfile);
    void showBusy() { m_busy->show(); }
    void hideBusy() { m_busy->hide(); }
    KeyboardSide& keyboard() const override { return *m_keyboard; }
    // The key editor and the two dialogs are made when first needed: the
    // first window shows none of them.
    KeyEditor& editor() const;
    bool isEditorOpen() const { return m_editor && m_editor->isOpen(); }
    Prompter& prompter() const override { return *m_parts.prompter; }
    presentation::LanguageTexts& texts() const override { return *m_parts.texts; }
    const platform::ModulePaths& paths() const override { return m_parts.paths; }
    platform::SettingsStore* settings() const override { return m_parts.settings; }
    QWidget* hostWindow() override { return this; }
    void openHelpPage() override;
    QString text(const char* key) const;
    QString text(const char* key, int languageIndex) const;
    // The message that a file could not be written, naming it and the reason.
    QString writeFailureText(const QString& file, const QString& reason) const;

    // --- State, for the tray, the tests and the editors ------------------
    widgets::CImageButton* button(int controlId) const;
    KeyGrid& keyGrid() const override { return *m_grid; }
    LightingPanel& lightingPanel() const { return *m_lighting; }
    JobQueue& jobs() override { return m_jobs; }
    QLabel* busyPicture() const { return m_busy->picture(); }
    widgets::CTrayIcon* trayIcon() const { return m_tray; }
    CAboutDlg* aboutWindow() const { return m_about; }
    CTesmarin_DlgProfile* profileManager() const;
    CTesmarin_DlgUpdate* updateDialog() const;
    // Whether the profile manager has unsaved changes; readable from any thread.
    bool isProfileManagerChanged() const;
    // The profile manager while it is open, else null (none is made for it).
    CTesmarin_DlgProfile* openProfileManager() const;
    QMenu* buttonMenu(); // the button menu as it opens (texts set)
    int flipSetting() const { return m_flip; }
    int bank() const { return m_grid->bank(); }
    int activeProfileShown() const { return m_activeProfile; }
    int lightingProfile() const { return m_lightingProfile; }
    int reportRate() const { return m_reportRate; }
    int busyFrame() const { return m_busy->frame(); }
    bool isJobRunning() const { return m_jobs.isRunning(); }
    int deviceCount() const { return m_deviceCount; }
    // Until the job queue is empty and the worker idle (tests).
    void waitForJobs() { m_jobs.waitForJobs(); }

signals:
    // The initialisation message has been handled.
    void initDone();
    // The exit sequence has ended: the application ends the event loop.
    void exitFinished();
    // A dialog cannot be shown (its skin or pictures are missing): the
    // program ends with the message.
    void dialogFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public slots:
    // Cancel and the system close command only hide the window.
    void reject() override;
    // OK: Apply, then hide.
    void accept() override;

private:
    void loadPictures();
    void applyFlip();
    void setLanguage(int languageIndex);
    void initMessage();
    void lightingTimer();

    void openWindow();
    void makeApplicationWindow();
    void showAbout();
    void showLoadedProfile(int profile);
    void keyClick(int controlId);
    void showKeyMarks();
    void selectProfile(int profile);
    void resetToDefaults();
    void toggleFlip();
    void selectReportRate(int choice);
    void runApply();
    void exitSequence();
    DialogHost dialogHost();
    CTesmarin_DlgUpdate* openUpdateDialog() const; // while open, else null

    MainWindowParts m_parts;
    WindowSyncView m_view;
    std::unique_ptr<KeyboardSide> m_keyboard;
    // Made at first use; it goes after the job queue, whose dropped jobs
    // still call it.
    mutable std::unique_ptr<KeyEditor> m_editor;
    // After the keyboard side and the view: it goes first, finishing the
    // running job, whose work uses them.
    JobQueue m_jobs;
    KeyGrid* m_grid;
    MainButtons* m_buttons;
    BusyIndicator* m_busy;
    LightingPanel* m_lighting;
    widgets::CTrayIcon* m_tray = nullptr;
    QPointer<CAboutDlg> m_about;
    // Made at first use on this thread; a worker reads whether it exists.
    mutable std::atomic<CTesmarin_DlgProfile*> m_profiles = nullptr;
    mutable CTesmarin_DlgUpdate* m_update = nullptr;
    std::unique_ptr<QMenu> m_buttonMenu;

    StatePictures m_pictures;
    QTimer m_lightingTimer; // 1051

    bool m_initDone = false;
    int m_deviceCount = 0;
    int m_flip = 0;
    int m_activeProfile = -1; // as last learned from the keyboard
    int m_lightingProfile = 0;
    int m_reportRate = 0;
    bool m_inExit = false;
    std::atomic<bool> m_windingDown = false;
};

} // namespace tesmarin::ui
