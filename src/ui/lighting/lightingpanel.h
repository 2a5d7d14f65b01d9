#pragma once

// The lighting panel of the main window and the user-mode key lighting: the
// mode combo, the brightness and speed sliders, the direction pictures, the
// lighting toggle, the user-mode controls of mode 254 (slot combo, tool
// pictures, light all, darken all) and the green and black key frames on the
// window's key grid. Its rules and its mirror of the keyboard's lighting are
// lighting::LightingModel's; this class puts them on widgets.
//
// Every change the user makes shows at once; its writes go to the keyboard
// as jobs of the window's job queue, in the order of the user's actions, and
// let the user's input pass while they run (their results are not examined).
// Changes made while a batch waits for its turn join that batch.
// Loads wait their turn in the queue like the window's other keyboard work.
//
// Threads: UI thread only. The lighting commands handed in are used on the
// job queue's worker only.

#include "lighting/lightingcommands.h"
#include "lighting/lightingmodel.h"
#include "lighting/lightingoptions.h"
#include "presentation/languagetexts.h"
#include "ui/common/activeprofile.h"
#include "ui/common/jobqueue.h"
#include "ui/keys/keygrid.h"
#include "widgets/imagebutton.h"
#include "widgets/pictureslider.h"

#include <QColorDialog>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

class QComboBox;
class QMenu;
class QPushButton;
class QLabel;

namespace tesmarin::presentation {
class CBaseDialog;
}

namespace tesmarin::ui {

class LightingPanel final : public QObject
{
    Q_OBJECT

public:
    // Control numbers of the panel (the main window's dialog).
    static constexpr int kToggleCaption = 1171;
    static constexpr int kToggle = 1167;
    static constexpr int kModeCombo = 1146;
    static constexpr int kBrightnessSlider = 1178;
    static constexpr int kSpeedSlider = 1179;
    static constexpr int kDirectionCaption = 1148;
    static constexpr int kFirstDirection = 1149;
    static constexpr int kSecondDirection = 1150;
    static constexpr int kSlotCombo = 1198;
    static constexpr int kLightTool = 1164;
    static constexpr int kDarkenTool = 1165;
    static constexpr int kDarkenAll = 1156;
    static constexpr int kLightAll = 1207;
    static constexpr int kUsbCaption = 1204;
    // Beyond the dialog's own controls: the colour editors' button, shown
    // with the mode combo. Its menu offers the record's five colours, each
    // edited with the standard colour dialog and written at once.
    static constexpr int kColourEdit = 1211;

    static const QColor kLitFrame;  // green
    static const QColor kDarkFrame; // black

    enum class AfterLoad
    {
        KeepFold,
        Close, // a profile switch: the panel ends closed
    };

    // The controls become children of `window`, the frames go on the grid's
    // buttons, and the panel takes the grid's key clicks while it is open;
    // it shows the lighting of the active profile. Everything handed in must
    // outlive the panel.
    LightingPanel(presentation::CBaseDialog& window, KeyGrid& grid, JobQueue& jobs,
                  const ActiveProfile& active, presentation::LanguageTexts& texts,
                  std::filesystem::path optionFile);
    ~LightingPanel() override;

    // Once, while the window initialises: loads the pictures, places every
    // control from the window's skin, sets up the sliders and hides the
    // option controls until the first refresh.
    void setUp();
    // The captions, the mode names and the slot lines in that language.
    void setLanguage(int languageIndex);
    // The lighting traffic; null (the default) loads nothing and sends nothing.
    void setKeyboard(lighting::LightingCommands* commands) { m_commands = commands; }

    // LoadLighting and RefreshLightingPanel for the profile, as a job behind
    // those already queued; `handled` runs last (also when dropped).
    void load(int profile, AfterLoad after = AfterLoad::KeepFold, std::function<void()> handled = {});
    // The same for the profile shown now (the keyboard changed its lighting).
    void reload() { load(m_model.profile()); }
    // Timer 1051: the keyboard changed its lighting. The reload waits its
    // turn behind a running transfer like the other messages. Any thread.
    void requestRefresh();
    void refresh();

    bool isOpen() const { return m_model.state().fold == lighting::PanelFold::Open; }
    void open();
    void close();
    // ResetLighting; the window runs it only while the panel is open.
    void reset();

    // The report-rate choice 0..3 of the profile shown: the panel is its one
    // writer (byte 15 of the profile's lighting record).
    int reportRate() const { return m_model.state().reportRate; }
    void setReportRate(int choice);

    // A click on a key button of the grid: true when the panel took it (the
    // keys and Fn while the panel is open); the G keys open their editor in
    // any case.
    bool handleKeyClick(int controlId);
    // ToggleUserKey: lights or darkens the key in the current slot (mode 254 only).
    void toggleUserKey(int controlId);

    // Opens the colour dialog for colour 1-5 of the shown profile (no-op
    // for another number); a chosen colour is written at once.
    void editColour(int number);
    QColorDialog* colourDialog() const { return m_colourDialog; }
    // The labels of the speed slider's slow and fast ends.
    const std::array<QLabel*, 2>& speedEnds() const { return m_speedEnds; }
    QMenu* colourMenu() const { return m_colourMenu; }

    // For the window's tests and the screens.
    const lighting::LightingModel& model() const { return m_model; }
    QWidget* control(int controlId) const { return m_controls.value(controlId); }
    QComboBox* modeCombo() const { return m_modeCombo; }
    QComboBox* slotCombo() const { return m_slotCombo; }
    widgets::CPictureSlider* slider(lighting::Slider slider) const;
    // The file a picture control shows now (empty: none).
    QString pictureOf(int controlId) const { return m_shownPicture.value(controlId); }

signals:
    // The report-rate choice of the profile shown, as loaded or chosen.
    void reportRateChanged(int choice);
    // The frames are off the key grid: the keys show their marks again.
    void keyGridReleased();
    // The keyboard did not take a change the panel sent, the first time
    // after one it took (the window tells the user once, not per change).
    void writeFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeControls();
    QLabel* makeCaption(int controlId);
    widgets::CImageButton* makePicture(int controlId);
    void placeControls();
    void loadPictures();
    QPixmap picture(std::string_view file) const;
    void showPicture(int controlId, std::string_view file);

    void fillModeCombo();
    void showSliders();
    void showDirection();
    void showTools();
    void showFoldPicture();
    void applyVisibility();
    void placeDirection();
    void showUserModeKeys();
    void clearKeyFrames();
    bool hasKeyFrames() const;
    template <typename F> void forEachKeyButton(F&& f) const;

    void selectMode(int line);
    void moveSlider(lighting::Slider slider, int position);
    void chooseDirection(std::uint8_t direction);
    void chooseSlot(int slot);
    void chooseTool(lighting::KeyTool tool);
    enum class Fill
    {
        Light,
        Darken,
    };
    void fillSlot(Fill fill);
    void makeColourEditors();
    void fillColourMenu();
    // The names and tooltips of the controls, and the chosen direction and
    // brush, for screen readers.
    void nameControls();
    void send(lighting::LightingWrites writes);

    presentation::CBaseDialog& m_window;
    KeyGrid& m_grid;
    JobQueue& m_jobs;
    presentation::LanguageTexts& m_texts;
    QTimer m_refreshTimer; // 1051
    lighting::LightingOptions m_options;
    lighting::LightingModel m_model;
    lighting::LightingCommands* m_commands = nullptr;

    // Writes handed to the job queue whose job has not started yet.
    struct PendingWrites
    {
        std::mutex mutex;
        lighting::LightingWrites writes;
        bool taken = false;                               // the worker has them
        device::CommandStatus status = device::CommandOk; // of the first write not taken
    };
    std::shared_ptr<PendingWrites> m_pending;
    bool m_writesFailing = false;

    QHash<int, QWidget*> m_controls;
    QHash<QString, QPixmap> m_pictures;
    QHash<int, QString> m_shownPicture;
    QComboBox* m_modeCombo = nullptr;
    QComboBox* m_slotCombo = nullptr;
    widgets::CPictureSlider* m_brightness = nullptr;
    widgets::CPictureSlider* m_speed = nullptr;
    QPushButton* m_colourButton = nullptr;
    QMenu* m_colourMenu = nullptr;
    // "Slow" under the speed slider's left end, "Fast" under its right.
    std::array<QLabel*, 2> m_speedEnds{};
    QPointer<QColorDialog> m_colourDialog;
    int m_languageIndex = -1;
    // Names are given from the first language message on.
    bool m_named = false;
    bool m_filling = false; // the program fills a combo: no selection change
};

} // namespace tesmarin::ui
