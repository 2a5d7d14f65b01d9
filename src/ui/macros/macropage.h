#pragma once

// The key editor's macro page: the macro list (typing renames the current
// macro), Add and Delete, the event list with in-place editing of delay, key
// and action, the buttons that delete, clear and move events, the repeat
// count, the record-delay setting and the recorder. It shows the macro book
// (copies of the edit image's macros, src/macros/) and hands it the user's
// edits; the editor's Apply commits the copies.
//
// Recording catches the keys typed while the editor's window has the focus
// (ui/common/KeyCapture); each event's delay is the time between two key
// events as the window system stamped them, so a busy UI thread never
// stretches or squeezes a recorded pause. UI thread only.

#include "macros/macrobook.h"
#include "model/profileimage.h"
#include "ui/common/keycapture.h"
#include "widgets/imagebutton.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QWidget;

namespace tesmarin::presentation {
class CIniFile;
}
namespace tesmarin::widgets {
class CReportList;
}

namespace tesmarin::ui {

class EditorHost;

class MacroPage final : public QObject
{
    Q_OBJECT

public:
    // Control numbers.
    static constexpr int kAdd = 1017;
    static constexpr int kDeleteMacro = 1018;
    static constexpr int kEvents = 1019;
    static constexpr int kRecord = 1020;
    static constexpr int kDeleteEvent = 1021;
    static constexpr int kClearEvents = 1022;
    static constexpr int kTop = 1023;
    static constexpr int kUp = 1024;
    static constexpr int kDown = 1025;
    static constexpr int kBottom = 1026;
    static constexpr int kRecordDelay = 1027;
    static constexpr int kRepeatCount = 1125;
    static constexpr int kMacroList = 1126;
    static constexpr int kRepeatCountLabel = 1130;
    static constexpr int kRecordDelayLabel = 1133;
    static constexpr int kMacroListLabel = 1200;

    // Event list columns.
    static constexpr int kKeyColumn = 0;
    static constexpr int kActionColumn = 1;
    static constexpr int kDelayColumn = 2;

    // The controls are children of `dialog`, the window whose keys the
    // recorder catches.
    MacroPage(QWidget* dialog, EditorHost& host);
    ~MacroPage() override;

    // Once: places the controls from the editor's skin with the macro
    // picture set, and reads the record-delay setting.
    void setUp(const presentation::CIniFile& skin, const widgets::ButtonLooks& looks);
    // At each opening: the edit image's macros, none current.
    void load(std::vector<model::MacroRecord> macros);
    // How the page is shown: as the opening's first page of a record that
    // plays a macro (that macro is chosen), or again.
    enum class Showing
    {
        PlayedMacro,
        Again,
    };
    // The page is shown for a record whose macro id is `storedValue`.
    void show(Showing showing, std::uint32_t storedValue);
    void hide();
    // The editor closes: recording stops, the copies go.
    void close();
    void languageMessage(int languageIndex);

    // What Apply stores: the current macro's id (0 when none is current)
    // and the repeat count as the edit reads.
    std::uint16_t currentMacroId() const;
    int repeatCount() const;
    bool hasMacros() const { return !m_book.empty(); }
    // The copies to commit, with the current macro's events saved into it;
    // ends an in-place edit and stops recording first.
    std::vector<model::MacroRecord> macrosToCommit();

    void command(int id);
    void stopRecording();
    // The current macro to a macro file, and a macro file as a new macro;
    // the file is chosen in a file dialog (the page's context menus).
    void exportMacro();
    void importMacro();

    // --- State, for the editor and the tests ---------------------------------
    bool isRecording() const { return m_recording; }
    int currentIndex() const { return m_book.current() ? int(*m_book.current()) : -1; }
    const std::vector<model::MacroRecord>& macros() const { return m_book.macros(); }
    const macros::MacroEventList& events() const { return m_book.events(); }
    QComboBox* macroList() const { return m_list; }
    widgets::CReportList* eventList() const { return m_eventList; }
    QLineEdit* repeatEdit() const { return m_repeat; }
    QCheckBox* recordDelayBox() const { return m_recordDelayBox; }
    widgets::CImageButton* button(int id) const { return m_buttons.value(id, nullptr); }
    QLabel* label(int id) const { return m_labels.value(id, nullptr); }
    bool recordsDelays() const { return m_recordDelays; }

signals:
    // The user changed something Apply would store.
    void modified();

private:
    QString text(const char* key) const;
    QString settingsKey() const;
    void readRecordDelaySetting();
    void toggleRecordDelay(bool on);
    void setControlsVisible(bool visible);
    void setCurrent(int index);
    // Shows the book's current macro: the list's entry, without the
    // selection handler, and its events.
    void showCurrent();
    // Whether another macro fits; when not, the user is told.
    bool roomForAnother();
    // Shows the copy just added at `at` as the current macro.
    void showAdded(std::size_t at);
    void showEvents();
    void showEventRows();
    void showRow(int row);
    void selectRow(std::optional<std::size_t> row);
    void insertEvent(const model::MacroEvent& event);
    void addMacro();
    void deleteMacro();
    void removeCurrentMacro();
    void renameCurrent(const QString& typed);
    bool addMacroNamed(const QString& name, std::size_t at);
    void startRecording();
    bool recordKey(const CapturedKey& key);
    void clearEvents();
    void moveEvent(macros::MacroEventList::Move move);
    void deleteEvent();
    void onRepeatEdited(const QString& typed);
    void onCellEdited(int row, int column, const QString& text);
    void onEditStarted(int row, int column);
    void enableEventButtons();
    void markModified();
    QStringList keyChoices() const;
    void addFileActions(QMenu& menu);
    void addImported(const model::MacroRecord& macro);
    // The text of `textKey` with the reason a macro file failed.
    void tellFileFailed(const char* textKey, const std::string& reason);
    // The menu of the name field keeps the field's own edit actions.
    enum class MenuOf
    {
        NameField,
        EventList,
    };
    void showContextMenu(QWidget* widget, const QPoint& at, MenuOf of);

    QWidget* m_dialog;
    EditorHost& m_host;
    KeyCapture m_capture;
    QHash<int, widgets::CImageButton*> m_buttons;
    QHash<int, QLabel*> m_labels;
    QComboBox* m_list = nullptr;
    widgets::CReportList* m_eventList = nullptr;
    QLineEdit* m_repeat = nullptr;
    QCheckBox* m_recordDelayBox = nullptr;

    // The copies of the opening, in list order, and the current one; kept
    // for the program's whole run, which numbers generated names.
    macros::MacroBook m_book;
    bool m_suppressSelection = false;
    // Set while the page itself fills or selects rows of the event list.
    bool m_showingRows = false;
    bool m_switchedSinceOpening = false;
    bool m_recordDelays = false;
    // The delay check capped the typed delay; the user is told once it is stored.
    bool m_delayCapped = false;

    // Recording.
    bool m_recording = false;
    bool m_recorderStarted = false;
    macros::MacroRecorder m_recorder;
    QElapsedTimer m_sinceStart;
};

} // namespace tesmarin::ui
