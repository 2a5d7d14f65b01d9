#pragma once

// The main window: the keyboard as a grid of picture buttons with the
// profile, Apply, Default, flip and report-rate buttons, the button menu, the
// tray icon and the window messages. It spends most of its life hidden.
//
// Threads. Everything here runs on the UI thread, except the members marked
// "any thread", which the device presence and the flows call from their own
// threads. Keyboard work runs on the device worker as jobs, one at a time in
// the order they arrive: a click starts one, and so do the profile ('PROF')
// and bank ('LED') messages and the lighting refresh (timer 1051). While a
// job runs, the user's input to this window is held back (dropped) and the
// window keeps painting; messages arriving meanwhile wait their turn.

#include "platform/messages.h"
#include "platform/paths.h"
#include "presentation/basedialog.h"
#include "presentation/languagetexts.h"
#include "ui/main/aboutdlg.h"
#include "ui/main/deviceworker.h"
#include "ui/main/keyboardside.h"
#include "ui/main/keyeditor.h"
#include "widgets/imagebutton.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class QMenu;

namespace tesmarin::platform {
class SettingsStore;
class NamedEvents;
} // namespace tesmarin::platform

namespace tesmarin::widgets {
class CTrayIcon;
}

namespace tesmarin::ui {

// How the window asks and tells the user (message boxes, file dialogs);
// tests give a scripted one.
class Prompter
{
public:
    virtual ~Prompter() = default;
    // A box with an OK button; parent may be null (a box without owner).
    virtual void inform(QWidget* parent, const QString& text) = 0;
    // Yes/No with No as the default; true for Yes.
    virtual bool ask(QWidget* parent, const QString& text) = 0;
    // Empty when the user cancels.
    virtual QString openFileName(QWidget* parent, const QString& filter, const QString& suffix) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& filter, const QString& suffix) = 0;
};

// Message boxes and the desktop's file dialogs.
class DialogPrompter final : public Prompter
{
public:
    void inform(QWidget* parent, const QString& text) override;
    bool ask(QWidget* parent, const QString& text) override;
    QString openFileName(QWidget* parent, const QString& filter, const QString& suffix) override;
    QString saveFileName(QWidget* parent, const QString& filter, const QString& suffix) override;
};

// What the application gives the window; everything must outlive it.
struct MainWindowParts
{
    platform::ModulePaths paths;
    presentation::LanguageTexts* texts = nullptr;
    platform::SettingsStore* settings = nullptr; // the application store ("PROFILES")
    KeyboardSide* keyboard = nullptr;
    KeyEditor* editor = nullptr;
    Prompter* prompter = nullptr;
    platform::NamedEvents* namedEvents = nullptr; // null: none are created
    // Steps of the initialisation and the exit sequence that belong to the
    // application: starting device watching, answering handshakes, letting
    // go of the instance lock, releasing the profile images. Any may be empty.
    std::function<void()> startDeviceLink;
    std::function<void()> markReady;
    std::function<void()> releaseInstance;
    std::function<void()> releaseImages;
};

class CTesmarinDlg : public presentation::CBaseDialog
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
    // Handles a message on the UI thread; the answer (always 0 here). Numbers
    // and tags as in platform/messages.h; unknown wParams are ignored.
    std::uint32_t windowMessage(const platform::WindowMessage& message);
    // Any thread: handles the message later on the UI thread.
    void postWindowMessage(const platform::WindowMessage& message);
    // A menu command or control notification.
    void command(int id);
    // A system-menu command (16: About).
    void systemCommand(int id);

    // --- Called by device presence (any thread) ---------------------------
    // The keyboard has been found and read: loads it (the 'PROF' message).
    // Returns once the message has been handled.
    void sendProfileMessage();
    // The keyboard switched its G-key bank to `bank` (0 A, 1 B): the 'LED'
    // message, then the bank indicator. Returns once handled.
    void sendBankMessage(int bank);
    void showDeviceState(bool special, int resource);
    // The last device count seen; Open shows the window only when it is > 0.
    void setDeviceCount(int count);
    void hideWindowFromDevice();
    // The keyboard changed its lighting: timer 1051.
    void requestLightingRefresh();
    // The keyboard's default key map could not be read.
    void showDefaultMapFailure();
    bool isInitDone() const { return m_initDone.load(); }
    // Polls every 50 ms until the initialisation message has been handled.
    void waitInitDone() const;

    // --- What the flows see (any thread; see WindowSyncView) -----------
    bool isChanged() const { return m_changed.load(); }
    // Stores the flag and enables or disables Apply with it.
    void setChanged(bool changed);
    // Recomputes the marks of the key and G buttons from the active
    // profile's records on the calling thread (the flows hold ImageLock),
    // and shows them on the UI thread.
    void redrawKeyButtons();
    // The profile name on 1005, after a flow changed the active profile:
    // asks the keyboard side on the calling thread, shows it on the UI thread.
    void refreshProfileNameFromFlow();
    void showBusy();
    void hideBusy();
    bool isKeyEditorOpen() const;
    // The Apply command as the profile-switch question's Yes sends it: runs
    // Apply on the calling thread (the worker) inside the running job.
    void applyFromFlow();
    Prompter& prompter() const { return *m_parts.prompter; }
    QString text(const char* key) const;
    QString text(const char* key, int languageIndex) const;

    // --- State, for the tray, the tests and the editors ------------------
    widgets::CImageButton* button(int controlId) const;
    QLabel* busyPicture() const { return m_busy; }
    widgets::CTrayIcon* trayIcon() const { return m_tray; }
    CAboutDlg* aboutWindow() const { return m_about; }
    QMenu* buttonMenu(); // the button menu as it opens (texts set)
    int flipSetting() const { return m_flip; }
    int bank() const { return m_bankShared.load(); }
    int activeProfileShown() const { return m_activeProfile; }
    int lightingProfile() const { return m_lightingProfile; }
    int reportRate() const { return m_reportRate; }
    int busyFrame() const { return m_busyFrame; }
    bool isJobRunning() const { return m_jobRunning; }
    int deviceCount() const { return m_deviceCount.load(); }
    DeviceWorker& worker() { return *m_worker; }
    // Until the job queue is empty and the worker idle (tests).
    void waitForJobs();

signals:
    // The exit sequence has ended: the application ends the event loop.
    void exitFinished();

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
    struct Job
    {
        std::function<void()> work; // on the worker
        std::function<void()> done; // afterwards, on the UI thread
        // Last, also when the job is dropped at exit: a sender waiting for
        // its message to be handled goes on.
        std::function<void()> handled;
    };

    // Control construction and skinning.
    widgets::CImageButton* makeButton(int controlId);
    // Takes the four state pictures (normal, over, down, disable) as they finish decoding.
    void loadPictures(std::vector<std::future<QImage>>& statePictures);
    void skinKeyGrid();
    void skinOtherButtons();
    void setCaptionStyles();
    void setPostDrawLinks();
    void placeArrows();
    void applyFlip();
    void updateBankIndicator();
    void refreshProfileName();
    void setLanguage(int languageIndex);

    // Message handlers.
    void initMessage();
    void profileMessage(std::function<void()> handled);
    void bankMessage(int bank, std::function<void()> handled);
    void lightingTimer();

    // Commands.
    void openWindow();
    void hideWindow();
    void makeApplicationWindow();
    void showAbout();
    void keyClick(int controlId);
    void selectProfile(int profile);
    void resetToDefaults();
    void toggleFlip();
    void selectReportRate(int choice);
    void showButtonMenu();
    void runApply();
    void exitSequence();

    // Jobs.
    void runJob(Job job);
    void startNextJob();
    void finishJob(const std::function<void()>& done, const std::function<void()>& handled);
    void dropJobs();
    bool isInputEvent(const QEvent* event) const;
    bool belongsToWindow(const QObject* object) const;

    // Marks of every key and G button in the active profile (-1: none known).
    struct Marks
    {
        int profile = -1;
        std::vector<std::pair<int, bool>> buttons; // control id, marked
    };
    Marks computeMarks(bool gKeysOnly, int bank);
    void showMarks(const Marks& marks);
    void advanceBusyFrame();

    MainWindowParts m_parts;
    std::unique_ptr<DeviceWorker> m_worker;

    QHash<int, widgets::CImageButton*> m_buttons;
    std::vector<int> m_gControls; // 1000-1004, 1140-1143
    std::vector<int> m_keyControls;
    QLabel* m_busy = nullptr;
    widgets::CTrayIcon* m_tray = nullptr;
    QPointer<CAboutDlg> m_about;
    std::unique_ptr<QMenu> m_buttonMenu;
    QWidget* m_modeCombo = nullptr; // the lighting panel's mode combo, when there is one

    // Pictures: normal, over, down, disable (the second set shares them), arrow.
    QPixmap m_normal, m_over, m_down, m_disable, m_arrow;
    std::array<QPixmap, 10> m_busyFrames;
    QString m_links[3];

    QTimer m_busyTimer;     // 1050
    QTimer m_lightingTimer; // 1051
    int m_busyFrame = 0;

    std::atomic<bool> m_changed{false};
    std::atomic<bool> m_initDone{false};
    std::atomic<int> m_deviceCount{0};
    std::atomic<int> m_bankShared{0}; // the G-key bank: 0 A, 1 B
    int m_flip = 0;
    int m_activeProfile = -1; // as last learned from the keyboard
    int m_lightingProfile = 0;
    int m_reportRate = 0;
    bool m_inExit = false;
    bool m_exitPending = false;

    std::deque<Job> m_jobs;
    bool m_jobRunning = false;
    // Links drawn after a button: the buttons to redraw.
    QHash<QObject*, std::vector<int>> m_postDraw;
};

} // namespace tesmarin::ui
