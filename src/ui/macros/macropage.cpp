/*
 * Edits the keyboard's macros: an editable combo of macro names, a table of the current macro's
 * key events with in-place editing, buttons for adding, deleting, recording and moving events, and
 * JSON export and import. All data lives in m_book (the macros, the current one and its event
 * list); the widgets only mirror it, and m_suppressSelection and m_showingRows keep the page's own
 * widget updates from being read back as user choices. The constructor builds hidden controls,
 * setUp places them from the skin, load fills the book, show makes the page visible and
 * macrosToCommit hands back the edited records. Keyboard queries and file work run as job-queue
 * jobs whose second step returns to the page only if it still exists. Every user change emits
 * modified().
 */
#include "ui/macros/macropage.h"

#include "platform/settings.h"
#include "presentation/basedialog.h"
#include "presentation/inifile.h"
#include "presentation/languagetexts.h"
#include "storage/keyboardside.h"
#include "storage/macrojson.h"
#include "ui/common/captionstyles.h"
#include "ui/common/editorhost.h"
#include "ui/common/editorstyle.h"
#include "ui/common/jobqueue.h"
#include "ui/common/prompter.h"
#include "ui/common/uitexts.h"
#include "widgets/reportlist.h"
#include "widgets/skinfont.h"
#include "widgets/skinplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <array>
#include <memory>

namespace tesmarin::ui {

namespace {

using macros::MacroEventList;
using model::KeyDirection;
using presentation::fromUtf8;

// The width of each of the event table's three columns.
constexpr int kColumnWidth = 170;
// An in-place edit ends before Apply reads the events: its queued report
// is delivered at once.
constexpr QEvent::Type kQueuedCall = QEvent::MetaCall;

// onCellEdited tells the direction by comparing the chosen text with kReleaseText, so the
// drop-down choices and the shown cells must use exactly these strings, leading spaces included.
const QString kPressText = QStringLiteral("\u2193");
const QString kReleaseText = QStringLiteral("  \u2191");

using editor::SkinnedControl;

// Each entry pairs a control id with its skin key: the constructor makes one button per entry,
// setUp places it by the key, and a click reaches command() with the id.
constexpr SkinnedControl kButtons[] = {
    {MacroPage::kAdd, "FUNC_MACRO_ADD"},
    {MacroPage::kDeleteMacro, "FUNC_MACRO_DELETE"},
    {MacroPage::kRecord, "FUNC_MACRO_RECORD"},
    {MacroPage::kDeleteEvent, "FUNC_MACRO_DELETE2"},
    {MacroPage::kClearEvents, "FUNC_MACRO_CLEAR"},
    {MacroPage::kTop, "FUNC_MACRO_UP_TOP"},
    {MacroPage::kUp, "FUNC_MACRO_UP"},
    {MacroPage::kDown, "FUNC_MACRO_DOWN"},
    {MacroPage::kBottom, "FUNC_MACRO_DOWN_BOTTOM"},
};

// Labels made in the constructor and placed by setUp from these skin keys.
constexpr SkinnedControl kLabels[] = {
    {MacroPage::kMacroListLabel, "MARCO_NAME_SETTING"},
    {MacroPage::kRecordDelayLabel, "FUNC_MACRO_RECORD_DELAY2"},
    {MacroPage::kRepeatCountLabel, "FUNC_MACRO_CYCLES_PROMPT"},
};

// The buttons that act on the current macro's events.
constexpr int kEventButtons[] = {MacroPage::kRecord, MacroPage::kDeleteEvent, MacroPage::kClearEvents,
                                 MacroPage::kTop,    MacroPage::kUp,          MacroPage::kDown,
                                 MacroPage::kBottom};

// Replaces every "%d" in the text, e.g. "max %d" with 100 gives "max 100".
QString withNumber(QString text, int number)
{
    return text.replace(QLatin1String("%d"), QString::number(number));
}

// Plain decimal milliseconds with no unit, so onCellEdited can read the corrected cell back with
// toUInt.
QString delayText(std::uint32_t delayMs)
{
    return QString::number(delayMs);
}

} // namespace

// The controls become children of the dialog and start hidden; only the repeat-count label is
// shown here.
MacroPage::MacroPage(QWidget* dialog, EditorHost& host) : QObject(dialog), m_dialog(dialog), m_host(host)
{
    for (const SkinnedControl& c : kButtons) {
        widgets::CImageButton* b = widgets::makeControlButton(dialog, c.id);
        m_buttons.insert(c.id, b);
        // The id is captured by value, so each button reports its own id.
        connect(b, &QAbstractButton::clicked, this, [this, id = c.id] { command(id); });
    }
    for (const SkinnedControl& c : kLabels)
        m_labels.insert(c.id, editor::makeLabel(dialog, c.id));

    m_list = new QComboBox(dialog);
    m_list->setObjectName(QString::number(kMacroList));
    m_list->setEditable(true);
    m_list->setInsertPolicy(QComboBox::NoInsert);
    // The combo holds at most kMaxMacroCount entries; roomForAnother checks the same limit in the
    // book.
    m_list->setMaxCount(int(model::kMaxMacroCount));
    m_list->lineEdit()->setMaxLength(int(model::MacroRecord::kMaxNameLength));
    m_list->setFont(widgets::skinFont(QString::fromLatin1(editor::kFace), editor::kListPoints));
    // currentIndexChanged also fires on clear, insert and setCurrentIndex, so the page sets
    // m_suppressSelection around its own changes and only a user's pick reaches setCurrent.
    connect(m_list, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_suppressSelection)
            setCurrent(index);
    });
    // textEdited fires for typing only, not for setItemText, so renaming the item does not call
    // back into renameCurrent.
    connect(m_list->lineEdit(), &QLineEdit::textEdited, this, &MacroPage::renameCurrent);
    m_list->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list->lineEdit(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showContextMenu(m_list->lineEdit(), at, MenuOf::NameField); });

    m_eventList = new widgets::CReportList(dialog);
    m_eventList->setObjectName(QString::number(kEvents));
    m_eventList->setFont(widgets::skinFont(QString::fromLatin1(editor::kFace), editor::kLabelPoints));
    const std::array<widgets::ReportColumn, 3> columns{
        {{{}, kColumnWidth}, {{}, kColumnWidth}, {{}, kColumnWidth}}};
    m_eventList->setColumns(columns);
    m_eventList->setColumnEditor(kActionColumn, widgets::CellEditor::DropDown, {kPressText, kReleaseText});
    m_eventList->setColumnEditor(kDelayColumn, widgets::CellEditor::Text);
    // Only delay cells are checked. Text that readTypedDelay refuses is refused; an accepted delay
    // is replaced by its number as delayText writes it, and whether it was capped is kept in
    // m_delayCapped for onCellEdited to report.
    m_eventList->setCellCheck([this](int, int column, const QString& typed) {
        if (column != kDelayColumn)
            return widgets::CellVerdict::accept();
        const macros::TypedDelay delay = macros::readTypedDelay(typed.trimmed().toStdString());
        if (!delay.accepted)
            return widgets::CellVerdict::refuse();
        m_delayCapped = delay.capped;
        return widgets::CellVerdict::correct(delayText(delay.delayMs));
    });
    connect(m_eventList, &widgets::CReportList::cellEdited, this, &MacroPage::onCellEdited);
    connect(m_eventList, &widgets::CReportList::editStarted, this, &MacroPage::onEditStarted);
    // A user's row selection is copied into the book; while the page rebuilds or selects rows
    // itself m_showingRows skips this.
    connect(m_eventList, &QTableWidget::itemSelectionChanged, this, [this] {
        if (!m_showingRows) {
            const int row = m_eventList->selectedRow();
            m_book.events().select(row < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(row)));
        }
    });

    m_eventList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_eventList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showContextMenu(m_eventList->viewport(), at, MenuOf::EventList); });

    m_repeat = new QLineEdit(dialog);
    m_repeat->setObjectName(QString::number(kRepeatCount));
    m_repeat->setAlignment(Qt::AlignCenter);
    // Allows zero to three digits, empty included; onRepeatEdited normalises the number further.
    m_repeat->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_repeat));
    m_repeat->setFont(widgets::skinFont(QString::fromLatin1(editor::kFace), editor::kListPoints));
    connect(m_repeat, &QLineEdit::textEdited, this, &MacroPage::onRepeatEdited);

    m_recordDelayBox = new QCheckBox(dialog);
    m_recordDelayBox->setObjectName(QString::number(kRecordDelay));
    connect(m_recordDelayBox, &QCheckBox::clicked, this, &MacroPage::toggleRecordDelay);

    setControlsVisible(false);
    m_labels[kRepeatCountLabel]->show();
}

MacroPage::~MacroPage() = default;

// The text of the key in the current language.
QString MacroPage::text(const char* key) const
{
    return uiText(m_host.texts(), key);
}

// One choice per list code from 0 to KeyListLength - 1, in order, so a choice's index is its list
// code; onCellEdited depends on this.
QStringList MacroPage::keyChoices() const
{
    QStringList choices;
    const auto lookup = [this](std::string_view key) {
        return m_host.texts().text(presentation::TextSection::Text, key);
    };
    for (model::ListCode code = 0; code < model::KeyListLength; ++code)
        choices.push_back(fromUtf8(model::listText(code, lookup)));
    return choices;
}

// --- Set-up and the record-delay setting -----------------------------------------

void MacroPage::setUp(const presentation::CIniFile& skin, const widgets::ButtonLooks& looks)
{
    const widgets::CaptionStyle caption =
        captionStyle(editor::kFace, editor::kCaptionPoints, Qt::AlignCenter);
    for (const SkinnedControl& c : kButtons) {
        m_buttons[c.id]->setCaptionStyle(caption);
        widgets::placeWithFaces(m_buttons[c.id], skin, c.skinKey, looks);
    }
    // Recording draws the record button pressed.
    widgets::ButtonLooks recordLooks = m_buttons[kRecord]->looks();
    // The selected look is the pressed one, so setSelected(true) while recording draws the button
    // held down.
    recordLooks.selected = recordLooks.pressed;
    m_buttons[kRecord]->setLooks(recordLooks, m_buttons[kRecord]->origin());
    widgets::CaptionStyle recordCaption = caption;
    recordCaption.selected = caption.pressed;
    m_buttons[kRecord]->setCaptionStyle(recordCaption);

    for (const SkinnedControl& c : kLabels)
        widgets::placeControl(m_labels[c.id], skin, c.skinKey);
    widgets::placeControl(m_list, skin, "FUNC_MACRO_LIST");
    widgets::placeControl(m_eventList, skin, "FUNC_MACRO_LIST2");
    widgets::placeControl(m_repeat, skin, "FUNC_MACRO_CYCLES");
    widgets::placeControl(m_recordDelayBox, skin, "FUNC_MACRO_RECORD_DELAY");
    // Runs after the check box is placed, since it sets the box's check state.
    readRecordDelaySetting();
}

QString MacroPage::settingsKey() const
{
    // The settings key is this text in the current language, looked up through uiText.
    return text("MACRO_ACTION_RECORD_DELAY");
}

void MacroPage::readRecordDelaySetting()
{
    platform::SettingsStore* settings = m_host.settings();
    // With no settings store the text is empty and record delays are off.
    const QString stored =
        settings ? settings->text(platform::kProfilesSection, settingsKey(), QStringLiteral("0")) : QString();
    // Anything but 1 is 0; the value is written back as read.
    m_recordDelays = stored.trimmed() == QLatin1String("1");
    m_recordDelayBox->setChecked(m_recordDelays);
    // Writes the value back normalised to "1" or "0".
    if (settings)
        settings->setText(platform::kProfilesSection, settingsKey(),
                          m_recordDelays ? QStringLiteral("1") : QStringLiteral("0"));
}

// m_recordDelays is passed to the recorder only when the first key of a recording starts it, so a
// change during a recording applies from the next one.
void MacroPage::toggleRecordDelay(bool on)
{
    m_recordDelays = on;
    if (platform::SettingsStore* settings = m_host.settings())
        settings->setText(platform::kProfilesSection, settingsKey(),
                          on ? QStringLiteral("1") : QStringLiteral("0"));
}

// --- Opening, showing, closing ----------------------------------------------------

void MacroPage::load(std::vector<model::MacroRecord> macros)
{
    // Recording inserts into the book's events, so it stops before the book is replaced.
    stopRecording();
    m_book.load(std::move(macros));
    m_suppressSelection = true;
    m_list->clear();
    for (const model::MacroRecord& macro : m_book.macros())
        m_list->addItem(QString::fromStdU16String(macro.name()));
    // After a load no macro is chosen in the combo.
    m_list->setCurrentIndex(-1);
    m_suppressSelection = false;
    // Lets the next ordinary show pick the first macro.
    m_switchedSinceOpening = false;
    m_repeat->clear();
    showEventRows();
}

void MacroPage::show(Showing showing, std::uint32_t storedValue)
{
    setControlsVisible(true);
    // For a played macro, storedValue is looked up with indexOfPlayed and that macro is chosen if
    // found; otherwise nothing changes.
    if (showing == Showing::PlayedMacro) {
        if (const std::optional<std::size_t> played = m_book.indexOfPlayed(storedValue))
            setCurrent(int(*played));
    } else if (!m_switchedSinceOpening) {
        m_switchedSinceOpening = true;
        if (storedValue == 0 && !m_book.empty())
            setCurrent(0);
    }
    enableEventButtons();
}

void MacroPage::hide()
{
    // Capture ends as soon as the page is hidden.
    stopRecording();
    setControlsVisible(false);
}

void MacroPage::close()
{
    stopRecording();
    m_book.clear();
    m_suppressSelection = true;
    m_list->clear();
    m_suppressSelection = false;
    m_eventList->clearRows();
}

// The repeat-count label is left as it is, so it stays shown as the constructor left it.
void MacroPage::setControlsVisible(bool visible)
{
    for (widgets::CImageButton* b : std::as_const(m_buttons))
        b->setVisible(visible);
    m_labels[kMacroListLabel]->setVisible(visible);
    m_labels[kRecordDelayLabel]->setVisible(visible);
    m_list->setVisible(visible);
    m_eventList->setVisible(visible);
    m_repeat->setVisible(visible);
    m_recordDelayBox->setVisible(visible);
}

void MacroPage::languageMessage(int languageIndex)
{
    const auto text = [this, languageIndex](const char* key) {
        return uiText(m_host.texts(), key, languageIndex);
    };
    m_labels[kMacroListLabel]->setText(text("MACRO_NAME_SETTING"));
    m_labels[kRecordDelayLabel]->setText(text("RECORD_DELAY"));
    m_labels[kRepeatCountLabel]->setText(text("MACRO_CYCLES"));
    m_buttons[kRecord]->setText(m_recording ? text("MACRO_ACTION_STOP_RECORD") : text("A_RECORD"));
    m_buttons[kDeleteEvent]->setText(text("A_DELETE"));
    m_buttons[kClearEvents]->setText(text("A_CLEAR"));
    m_buttons[kTop]->setText(text("A_TOP"));
    m_buttons[kUp]->setText(text("A_UP"));
    m_buttons[kDown]->setText(text("A_DOWN"));
    m_buttons[kBottom]->setText(text("A_BOTTOM"));
    m_buttons[kAdd]->setToolTip(text("MACRO_PROMPT_ADD"));
    m_buttons[kDeleteMacro]->setToolTip(text("MACRO_PROMPT_DELETE"));
    // Names for screen readers: the fields are named by their labels.
    m_recordDelayBox->setAccessibleName(m_labels[kRecordDelayLabel]->text());
    m_repeat->setAccessibleName(m_labels[kRepeatCountLabel]->text());
    m_list->setAccessibleName(m_labels[kMacroListLabel]->text());
    if (m_list->lineEdit())
        m_list->lineEdit()->setAccessibleName(m_labels[kMacroListLabel]->text());
    m_eventList->setAccessibleName(text("EXTRA_MACRO_EVENTS"));
    // Export and import live in the context menus of these two.
    m_list->setToolTip(text("EXTRA_MACRO_FILES_TIP"));
    m_eventList->setToolTip(text("EXTRA_MACRO_FILES_TIP"));
    m_eventList->setHeaderText(kKeyColumn, text("MACRO_KEYS_TISHI"));
    m_eventList->setHeaderText(kActionColumn, text("MACRO_ACTION_TISHI"));
    m_eventList->setHeaderText(kDelayColumn, text("MACRO_DELAY_MS"));
    // The key choices and the rows' key names in the language too.
    m_eventList->setColumnEditor(kKeyColumn, widgets::CellEditor::DropDown, keyChoices());
    showEventRows();
}

// --- The current macro and its events ------------------------------------------------

void MacroPage::setCurrent(int index)
{
    // The field's repeat count goes to the book with the new index; it is read before showCurrent
    // rewrites the field.
    m_book.setCurrent(index < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(index)),
                      repeatCount());
    showCurrent();
}

// Shows the book's current macro in the combo without the change coming back as a selection.
void MacroPage::showCurrent()
{
    m_suppressSelection = true;
    m_list->setCurrentIndex(currentIndex());
    m_suppressSelection = false;
    showEvents();
}

void MacroPage::showEvents()
{
    // With no current macro the field stays empty.
    m_repeat->clear();
    if (const model::MacroRecord* macro = m_book.currentMacro())
        m_repeat->setText(QString::number(macro->repeatCount));
    showEventRows();
    enableEventButtons();
}

void MacroPage::showEventRows()
{
    // Rebuilds every row from the book under the guard, then restores the book's selected row.
    m_showingRows = true;
    m_eventList->clearRows();
    for (std::size_t row = 0; row < m_book.events().events().size(); ++row) {
        m_eventList->appendRow({});
        showRow(int(row));
    }
    m_showingRows = false;
    selectRow(m_book.events().selected());
}

void MacroPage::showRow(int row)
{
    const model::MacroEvent& e = m_book.events().events()[std::size_t(row)];
    m_eventList->setCellText(row, kKeyColumn, keyName(m_host.texts(), e.key));
    m_eventList->setCellText(row, kActionColumn, e.direction == KeyDirection::Up ? kReleaseText : kPressText);
    m_eventList->setCellText(row, kDelayColumn, delayText(e.delayMs));
    // Key and action cells are drawn grey; the delay stays in normal text.
    m_eventList->setCellGrey(row, kKeyColumn, true);
    m_eventList->setCellGrey(row, kActionColumn, true);
}

void MacroPage::selectRow(std::optional<std::size_t> row)
{
    m_showingRows = true;
    // -1 clears the selection; a chosen row is also scrolled into view.
    m_eventList->selectOnly(row ? int(*row) : -1);
    if (row)
        m_eventList->scrollToItem(m_eventList->item(int(*row), 0));
    m_showingRows = false;
}

void MacroPage::enableEventButtons()
{
    // The event buttons work only while a macro is current.
    const bool current = m_book.current().has_value();
    for (int id : kEventButtons)
        m_buttons[id]->setEnabled(current);
}

void MacroPage::markModified()
{
    emit modified();
}

std::uint16_t MacroPage::currentMacroId() const
{
    return m_book.currentMacroId();
}

int MacroPage::repeatCount() const
{
    // The number readRepeatCount makes of the field's text.
    return macros::readRepeatCount(m_repeat->text().toStdString());
}

std::vector<model::MacroRecord> MacroPage::macrosToCommit()
{
    // Ends any in-place edit, delivers its queued report, and stops recording, so the last edit
    // and the last recorded key are in the book before commit reads it with the field's repeat
    // count.
    m_eventList->finishEditing();
    QCoreApplication::sendPostedEvents(this, kQueuedCall);
    stopRecording();
    return m_book.commit(repeatCount());
}

// --- Commands ---------------------------------------------------------------------------

void MacroPage::command(int id)
{
    // Ids not listed are ignored; Record toggles between starting and stopping.
    switch (id) {
    case kAdd:
        addMacro();
        break;
    case kDeleteMacro:
        deleteMacro();
        break;
    case kRecord:
        if (m_recording)
            stopRecording();
        else
            startRecording();
        break;
    case kDeleteEvent:
        deleteEvent();
        break;
    case kClearEvents:
        clearEvents();
        break;
    case kTop:
        moveEvent(MacroEventList::Move::Top);
        break;
    case kUp:
        moveEvent(MacroEventList::Move::Up);
        break;
    case kDown:
        moveEvent(MacroEventList::Move::Down);
        break;
    case kBottom:
        moveEvent(MacroEventList::Move::Bottom);
        break;
    default:
        break;
    }
}

bool MacroPage::roomForAnother()
{
    if (m_book.hasRoom())
        return true;
    // Tells the user the limit, with kMaxMacroCount put into the message.
    m_host.prompter().inform(m_dialog, withNumber(text("MACRO_ERR_MAX"), int(model::kMaxMacroCount)));
    return false;
}

void MacroPage::showAdded(std::size_t at)
{
    m_suppressSelection = true;
    // The combo item is inserted at the book's index so combo and book indices stay in step;
    // showCurrent then shows whatever the book now has current.
    m_list->insertItem(int(at), QString::fromStdU16String(m_book.macros()[at].name()));
    m_suppressSelection = false;
    showCurrent();
    markModified();
}

bool MacroPage::addMacroNamed(const QString& name, std::size_t at)
{
    // Returns false only when there is no room; true even when the book's add gives no index.
    if (!roomForAnother())
        return false;
    if (const std::optional<std::size_t> added = m_book.add(name.toStdU16String(), at, repeatCount()))
        showAdded(*added);
    return true;
}

void MacroPage::addMacro()
{
    if (!roomForAnother())
        return;
    // The book makes the next name from the prefix; the new macro goes at the end.
    const std::u16string name = m_book.nextName(text("MACRO_NEW_PREFIX").toStdU16String());
    addMacroNamed(QString::fromStdU16String(name), m_book.macros().size());
}

void MacroPage::renameCurrent(const QString& typed)
{
    // With no macro to rename (an empty list, or none chosen yet) the typed
    // text names a new one, at the end.
    if (!m_book.renameCurrent(typed.toStdU16String())) {
        // With no room, the typed text is removed from the field.
        if (!addMacroNamed(typed, m_book.macros().size()))
            m_list->lineEdit()->clear();
        return;
    }
    QLineEdit* edit = m_list->lineEdit();
    // Setting the current item's text rewrites the line edit, so the cursor is saved and put back;
    // the shown name is the one the book kept.
    const int cursor = edit->cursorPosition();
    m_suppressSelection = true;
    m_list->setItemText(currentIndex(), QString::fromStdU16String(m_book.currentMacro()->name()));
    m_suppressSelection = false;
    edit->setCursorPosition(cursor);
    markModified();
}

void MacroPage::deleteMacro()
{
    const model::MacroRecord* current = m_book.currentMacro();
    if (!current)
        return;
    const model::MacroRecord& macro = *current;
    // A macro made since the editor opened plays on no key yet.
    if (macro.isNew != 0) {
        removeCurrentMacro();
        return;
    }
    // For a stored macro the keyboard is asked on the job worker whether any key plays it; the
    // answer goes through the shared flag to the second step on the UI thread.
    auto played = std::make_shared<bool>(false);
    storage::KeyboardSide& keyboard = m_host.keyboard();
    const std::uint16_t id = macro.macroId;
    const int index = currentIndex();
    QPointer<MacroPage> self(this);
    m_host.jobs().run({[&keyboard, id, played] { *played = keyboard.isMacroPlayed(id); },
                       [self, played, index] {
                           // If the page is gone or another macro has become current meanwhile,
                           // the delete is dropped.
                           if (!self || self->currentIndex() != index)
                               return;
                           // Confirmation is asked only when a key plays the macro; a refusal
                           // keeps it.
                           if (*played && !self->m_host.prompter().ask(
                                              self->m_dialog, self->text("MACRO_DELETE_CONFIRM_OF_KEYS")))
                               return;
                           self->removeCurrentMacro();
                       }});
}

void MacroPage::removeCurrentMacro()
{
    // The removed macro's events go with it.
    const std::optional<std::size_t> removed = m_book.removeCurrent();
    // Nothing is removed when the book has no current macro.
    if (!removed)
        return;
    m_suppressSelection = true;
    m_list->removeItem(int(*removed));
    m_suppressSelection = false;
    showCurrent();
    markModified();
}

void MacroPage::deleteEvent()
{
    macros::MacroEventList& events = m_book.events();
    const std::optional<std::size_t> row = events.selected();
    // Only the removed row leaves the table; the rest are not redrawn, then the book's new
    // selection is shown.
    if (!row || !events.removeSelected())
        return;
    m_showingRows = true;
    m_eventList->removeRowAt(int(*row));
    m_showingRows = false;
    selectRow(events.selected());
    markModified();
}

void MacroPage::clearEvents()
{
    // An empty list is not cleared and the user is not asked.
    if (m_book.events().events().empty())
        return;
    if (!m_host.prompter().ask(m_dialog, text("MACRO_ACTION_CLEAR_CONFIRM")))
        return;
    m_book.events().clear();
    showEventRows();
    markModified();
}

void MacroPage::moveEvent(MacroEventList::Move move)
{
    macros::MacroEventList& events = m_book.events();
    const std::optional<std::size_t> from = events.selected();
    events.moveSelected(move);
    const std::optional<std::size_t> to = events.selected();
    // Every row between the old and new place, both included, shifts, so all are redrawn: moving
    // row 5 to the top redraws rows 0 to 5.
    if (from && to && *from != *to) {
        m_showingRows = true;
        for (std::size_t row = std::min(*from, *to); row <= std::max(*from, *to); ++row)
            showRow(int(row));
        m_showingRows = false;
    }
    selectRow(to);
    // Focus goes back to the table after a button click; the page is marked modified even if
    // nothing moved.
    m_eventList->setFocus();
    markModified();
}

void MacroPage::insertEvent(const model::MacroEvent& event)
{
    // The event goes after the selected row and becomes the selection.
    const std::optional<std::size_t> at = m_book.events().insert(
        event, MacroEventList::InsertAt::AfterSelected, MacroEventList::AfterInsert::SelectIt);
    if (!at)
        return; // the list is full
    m_showingRows = true;
    m_eventList->insertRowAt(int(*at), {});
    showRow(int(*at));
    if (*at > 0)
        showRow(int(*at) - 1); // its delay changed
    m_showingRows = false;
    selectRow(at);
    markModified();
}

// --- In-place editing and the repeat count ------------------------------------------------

void MacroPage::onEditStarted(int, int column)
{
    // Starting to edit a delay stops recording.
    if (column == kDelayColumn)
        stopRecording();
}

void MacroPage::onCellEdited(int row, int column, const QString& text)
{
    macros::MacroEventList& events = m_book.events();
    // Rows outside the book's list are ignored.
    if (row < 0 || std::size_t(row) >= events.events().size())
        return;
    const model::MacroEvent& e = events.events()[std::size_t(row)];
    switch (column) {
    case kDelayColumn: {
        // The flag is cleared as it is read, so the cap is reported once per capped entry.
        if (std::exchange(m_delayCapped, false))
            m_host.prompter().inform(m_dialog, withNumber(this->text("MACRO_ACTION_ERR_DELAY_MAX"),
                                                          int(macros::kMaxTypedDelayMs)));
        // The text was already corrected to digits by the cell check.
        events.setDelay(std::size_t(row), text.toUInt());
        markModified();
        break;
    }
    case kKeyColumn: {
        // The choice's index is its list code; text not among the choices gives NoKey and the key
        // stays. The row is redrawn in every case, so a refused choice shows the kept key again.
        const int code = m_eventList->cellChoices(row, column).indexOf(text);
        const model::KeyId key = code < 0 ? model::NoKey : model::keyIdOfListCode(model::ListCode(code));
        if (key != model::NoKey && key != e.key) {
            events.setKey(std::size_t(row), key);
            markModified();
        }
        showRow(row);
        break;
    }
    case kActionColumn: {
        // Any text other than kReleaseText counts as a press.
        const KeyDirection direction = text == kReleaseText ? KeyDirection::Up : KeyDirection::Down;
        if (direction != e.direction) {
            events.setDirection(std::size_t(row), direction);
            markModified();
        }
        showRow(row);
        break;
    }
    default:
        break;
    }
}

void MacroPage::onRepeatEdited(const QString& typed)
{
    // An emptied field counts as 1 and stays empty while the user types.
    if (!typed.isEmpty()) {
        // When readRepeatCount makes a different number of the typed text, the field is replaced
        // with it; the page is marked modified in every case.
        const QString count = QString::number(macros::readRepeatCount(typed.toStdString()));
        if (count != typed)
            m_repeat->setText(count);
    }
    markModified();
}

// --- Macro files ---------------------------------------------------------------------

namespace {

// The filter in pipe-separated form, turned into Qt's form by qtFileFilter.
constexpr char kMacroFileFilter[] = "(*.json)|*.json||";
constexpr char kMacroFileSuffix[] = "json";
// Macro files name keys by their English texts, whatever the language shown.
constexpr int kEnglish = 0;

model::TextLookup englishKeyTexts(presentation::LanguageTexts& texts)
{
    // The lookup holds a reference to texts and is used on the job worker, so texts must outlive
    // the job.
    return
        [&texts](std::string_view key) { return texts.text(presentation::TextSection::Text, key, kEnglish); };
}

} // namespace

void MacroPage::addFileActions(QMenu& menu)
{
    QAction* exporting = menu.addAction(text("MACRO_EXPORT"), this, &MacroPage::exportMacro);
    // Export needs a current macro; neither action is offered while recording.
    exporting->setEnabled(m_book.current() && !m_recording);
    QAction* importing = menu.addAction(text("MACRO_IMPORT"), this, &MacroPage::importMacro);
    importing->setEnabled(!m_recording);
}

void MacroPage::showContextMenu(QWidget* widget, const QPoint& at, MenuOf of)
{
    // The name field keeps its own edit actions above the file actions.
    const bool nameField = of == MenuOf::NameField;
    // The unique_ptr owns the menu; exec blocks until the menu closes, and the menu is deleted on
    // return.
    const std::unique_ptr<QMenu> menu(nameField ? m_list->lineEdit()->createStandardContextMenu()
                                                : new QMenu);
    if (nameField)
        menu->addSeparator();
    addFileActions(*menu);
    menu->exec(widget->mapToGlobal(at));
}

void MacroPage::tellFileFailed(const char* textKey, const std::string& reason)
{
    // fillText puts the reason into the message.
    m_host.prompter().inform(m_dialog, fillText(text(textKey), fromUtf8(reason)));
}

void MacroPage::exportMacro()
{
    if (!m_book.current())
        return;
    // The field's repeat count is kept in the macro first, and the record is copied on the UI
    // thread, so the file gets the macro as it stood when Export was chosen.
    m_book.keepEdits(repeatCount());
    const QString path = m_host.prompter().saveFileName(m_dialog, qtFileFilter(kMacroFileFilter),
                                                        QString::fromLatin1(kMacroFileSuffix));
    if (path.isEmpty())
        return;
    struct Result
    {
        bool written = false;
        std::string error;
    };
    auto result = std::make_shared<Result>();
    presentation::LanguageTexts& texts = m_host.texts();
    auto macro = std::make_shared<model::MacroRecord>(*m_book.currentMacro());
    QPointer<MacroPage> self(this);
    m_host.jobs().run({[&texts, macro, path = std::filesystem::path(path.toStdU16String()), result] {
                           result->written =
                               storage::writeMacroFile(path, *macro, englishKeyTexts(texts), result->error);
                       },
                       [self, result] {
                           // A failure is reported only while the page still exists; success says
                           // nothing.
                           if (self && !result->written)
                               self->tellFileFailed("MACRO_EXPORT_FAILED", result->error);
                       }});
}

void MacroPage::importMacro()
{
    if (m_recording)
        return;
    const QString path = m_host.prompter().openFileName(m_dialog, qtFileFilter(kMacroFileFilter),
                                                        QString::fromLatin1(kMacroFileSuffix));
    if (path.isEmpty())
        return;
    struct Result
    {
        bool read = false;
        model::MacroRecord macro;
        std::string error;
    };
    auto result = std::make_shared<Result>();
    presentation::LanguageTexts& texts = m_host.texts();
    QPointer<MacroPage> self(this);
    // The file is read on the job worker into the shared result; the UI step adds it only if the
    // page still exists and the read succeeded.
    m_host.jobs().run({[&texts, path = std::filesystem::path(path.toStdU16String()), result] {
                           result->read = storage::readMacroFile(path, englishKeyTexts(texts), result->macro,
                                                                 result->error);
                       },
                       [self, result] {
                           if (!self)
                               return;
                           if (!result->read) {
                               self->tellFileFailed("MACRO_IMPORT_FAILED", result->error);
                               return;
                           }
                           self->addImported(result->macro);
                       }});
}

void MacroPage::addImported(const model::MacroRecord& macro)
{
    // Room is checked when the read has finished, not when Import was chosen.
    if (!roomForAnother())
        return;
    if (const std::optional<std::size_t> added = m_book.addImported(macro, repeatCount()))
        showAdded(*added);
}

// --- Recording ---------------------------------------------------------------------------

void MacroPage::startRecording()
{
    // Recording needs a current macro. Adding, deleting and choosing macros are disabled until it
    // stops, so the current macro stays the same.
    if (m_recording || !m_book.current())
        return;
    m_recording = true;
    m_buttons[kRecord]->setText(text("MACRO_ACTION_STOP_RECORD"));
    m_buttons[kRecord]->setSelected(true);
    for (int id : {kAdd, kDeleteMacro})
        m_buttons[id]->setEnabled(false);
    m_list->setEnabled(false);
    // The recorder starts with the first key, and the clock measures the pause from this click.
    m_recorderStarted = false;
    m_sinceStart.start();
    m_capture.start(m_dialog, [this](const CapturedKey& key) { return recordKey(key); });
}

void MacroPage::stopRecording()
{
    // Does nothing when not recording, so load, hide and close can call it freely.
    if (!m_recording)
        return;
    m_recording = false;
    m_capture.stop();
    m_buttons[kRecord]->setText(text("MACRO_ACTION_RECORD"));
    m_buttons[kRecord]->setSelected(false);
    for (int id : {kAdd, kDeleteMacro})
        m_buttons[id]->setEnabled(true);
    m_list->setEnabled(true);
}

// Returns whether the key was taken by the recording; a false return leaves the key to its normal
// work.
bool MacroPage::recordKey(const CapturedKey& key)
{
    // Media keys keep working while recording.
    if (key.key == model::NoKey || model::mediaIndexOfKeyId(key.key))
        return false;
    const bool repeat = key.autoRepeat || key.transition == platform::KeyTransition::Repeat;
    if (!m_recorderStarted && !repeat) {
        // The pause before the first key runs from the click on Record; the
        // window system's clock is known from the first key event on.
        const auto sinceStart = std::uint64_t(m_sinceStart.elapsed());
        // Both values are in the same units: a first key at timestamp 5000 with 1200 elapsed since
        // Record starts the recorder at 3800, so the first pause counts from the click; a
        // timestamp below the elapsed time starts it at 0.
        m_recorder.start(key.timestamp >= sinceStart ? key.timestamp - sinceStart : 0, m_recordDelays);
        m_recorderStarted = true;
    }
    const KeyDirection direction =
        key.transition == platform::KeyTransition::Release ? KeyDirection::Up : KeyDirection::Down;
    // The recorder may return several events or none; each is inserted after the selected row and
    // becomes the selection, so they follow one another in order.
    for (const model::MacroEvent& e : m_recorder.record({key.key, direction, repeat, key.timestamp}))
        insertEvent(e);
    return true;
}

} // namespace tesmarin::ui
