/*
 * Runs the key assignment editor for one key of the key grid. open reads the active profile's
 * record and the macros on the job queue, then begin lays the dialog out from the skin, fills the
 * lists and shows the page that matches the record. m_edit holds the edit state that the pages,
 * key capture and Apply all read. Apply commits the macros first, then stores the record in the
 * active profile and reads every key record again for the summaries. finish stops capture, closes
 * the macro page and returns the grid button to its plain look.
 */
#include "ui/keys/keyassignmenteditor.h"

#include "device/commandset.h"
#include "keys/keysummaries.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "presentation/languagetexts.h"
#include "ui/common/captionstyles.h"
#include "ui/common/editorstyle.h"
#include "ui/common/jobqueue.h"
#include "ui/common/prompter.h"
#include "ui/common/uitexts.h"
#include "ui/keys/keygrid.h"
#include "widgets/focusorder.h"
#include "widgets/skinfont.h"
#include "widgets/skinplacement.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <memory>

namespace tesmarin::ui {

using model::AssignmentKind;
using widgets::CImageButton;

namespace {

using presentation::fromUtf8;

using editor::kCaptionPoints;
using editor::kFace;
using editor::kInputPoints;
using editor::kListPoints;

// Normal, hover, pressed and disabled picture of each set, in set order.
constexpr const char* kPagePictures[][4] = {
    {"key_normal.jpg", "key_over.jpg", "key_down.jpg", "key_normal.jpg"},
    {"macro_normal.jpg", "macro_over.jpg", "macro_down.jpg", "macro_disable.jpg"},
    {"macro2_normal.jpg", "macro2_over.jpg", "macro2_down.jpg", "macro2_disable.jpg"},
    {"media_normal.jpg", "media_over.jpg", "media_down.jpg", "media_normal.jpg"},
    {"function_normal.jpg", "function_over.jpg", "function_down.jpg", "function_normal.jpg"},
};

using editor::SkinnedControl;

// Each button id with its skin key; the constructor makes one button per entry and placeControls
// places them all.
constexpr SkinnedControl kButtons[] = {
    {Tesmarin_DlgComposite::kOk, "CONTROL_OK"},
    {Tesmarin_DlgComposite::kCancel, "CONTROL_CANCEL"},
    {Tesmarin_DlgComposite::kApply, "CONTROL_APPLY"},
    {Tesmarin_DlgComposite::kKeyPage, "CONTROL_KEY"},
    {Tesmarin_DlgComposite::kMacroPage, "CONTROL_MACRO"},
    {Tesmarin_DlgComposite::kMediaPage, "CONTROL_MEDIA"},
    {Tesmarin_DlgComposite::kFunctionPage, "CONTROL_FUNCTION"},
    {Tesmarin_DlgComposite::kClear, "CONTROL_CLEAR"},
    {Tesmarin_DlgComposite::kOnScreenKeyboard, "CONTROL_OSK"},
    {Tesmarin_DlgComposite::kMask, "CONTROL_MASK"},
    {Tesmarin_DlgComposite::kTitle, "CONTROL_TITLE"},
};

// Label ids with their skin keys; the constructor makes them with editor::makeLabel and setUp
// places them.
constexpr SkinnedControl kLabels[] = {
    {Tesmarin_DlgComposite::kHeading, "KEY_SETTING"},
    {Tesmarin_DlgComposite::kKeyPrompt, "TISHI_SINGLE_STATIC"},
    {Tesmarin_DlgComposite::kMediaPrompt, "MEDIA_SETTING_TISHI"},
    {Tesmarin_DlgComposite::kFunctionPrompt, "FUNCTION_KEY_SETTING_TISHI"},
};

// The buttons that macro-only mode disables and draws from the second macro set.
constexpr int kMacroOnlyDisabled[] = {Tesmarin_DlgComposite::kKeyPage, Tesmarin_DlgComposite::kMediaPage,
                                      Tesmarin_DlgComposite::kFunctionPage, Tesmarin_DlgComposite::kClear};

// Used by both the press and release handlers, so both halves of Enter and Escape are swallowed.
bool isEnterOrEscape(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
}

} // namespace

Tesmarin_DlgComposite::Tesmarin_DlgComposite(KeyEditorHost& host)
    : CBaseDialog(host.hostWindow(), host.paths().compositeSkinFile.toStdU16String(),
                  host.paths().skinFolder.toStdU16String()),
      m_host(host), m_capture(this)
{
    setObjectName(QStringLiteral("Tesmarin_DlgComposite"));
    // Application modal: the rest of the program takes no input while a key is edited.
    setWindowModality(Qt::ApplicationModal);
    for (const SkinnedControl& c : kButtons) {
        CImageButton* b = widgets::makeControlButton(this, c.id);
        m_buttons.insert(c.id, b);
        // Each click goes through command(), which drops it while the dialog is hidden.
        connect(b, &QAbstractButton::clicked, this, [this, id = c.id] { command(id); });
    }
    for (const SkinnedControl& c : kLabels)
        m_labels.insert(c.id, editor::makeLabel(this, c.id));
    m_keyInput = new QLineEdit(this);
    m_keyInput->setReadOnly(true);
    m_keyInput->setAlignment(Qt::AlignCenter);
    m_keyInput->setFont(widgets::skinFont(QString::fromLatin1(kFace), kInputPoints));
    m_mediaList = new QComboBox(this);
    m_functionList = new QComboBox(this);
    for (QComboBox* list : {m_mediaList, m_functionList})
        list->setFont(widgets::skinFont(QString::fromLatin1(kFace), kListPoints));
    m_macroPage = new MacroPage(this, host);
    // Any change on the macro page marks the edit modified, which enables Apply.
    connect(m_macroPage, &MacroPage::modified, this, [this] {
        m_edit.markModified();
        showApplyEnabled();
    });
    // Enter and Escape never close the editor (a captured key may be either):
    // Ctrl+W is the keyboard's way to Cancel, on every page.
    auto* cancel = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(cancel, &QShortcut::activated, this, [this] { command(kCancel); });
    host.jobs().holdInputOf(this);
}

Tesmarin_DlgComposite::~Tesmarin_DlgComposite() = default;

QString Tesmarin_DlgComposite::missingPagePicture(const QString& skinFolder)
{
    // Checks every set, four pictures each, and returns the first path QImageReader cannot read;
    // an empty string means all are there. skinFolder is joined with no separator, so it must end
    // with one.
    for (const auto& set : kPagePictures)
        for (const char* name : set) {
            const QString path = skinFolder + QString::fromLatin1(name);
            if (!QImageReader(path).canRead())
                return path;
        }
    return {};
}

QString Tesmarin_DlgComposite::text(const char* key) const
{
    return uiText(m_host.texts(), key);
}

// --- Opening ------------------------------------------------------------------

void Tesmarin_DlgComposite::open(int layer, int slot, int controlId, EditorPages pages)
{
    // A second open while the editor is open is ignored, and the first key's edit stays.
    if (isOpen())
        return;
    // Counted as open at once, before the read is done, so a second open in the meantime is
    // refused too.
    m_openCount = 1;
    m_layer = layer;
    m_controlId = controlId;
    auto opening = std::make_shared<Opening>();
    opening->slot = slot;
    opening->pages = pages;
    // Tells the last step whether begin ran.
    auto begun = std::make_shared<bool>(false);
    storage::KeyboardSide& keyboard = m_host.keyboard();
    const int record = keys::recordIndex(layer, slot);
    // Three steps: the read runs on the queue, the second builds the dialog on the UI thread, and
    // the third is also reached when the job is dropped.
    m_host.jobs().run({[&keyboard, record, opening] {
                           opening->profile = keyboard.activeProfile();
                           // Outside 0 to kProfileCount-1 no record is read, and opening->record
                           // keeps its default.
                           if (opening->profile >= 0 && opening->profile < device::kProfileCount)
                               opening->record = keyboard.assignment(opening->profile, record);
                           opening->macros = keyboard.macros();
                       },
                       [this, opening, begun] {
                           *begun = true;
                           begin(*opening);
                       },
                       [this, begun] {
                           // Dropped (the program is ending): the editor never opened.
                           if (!*begun) {
                               m_openCount = 0;
                               // Undoes what open assumed: the count is zero again and the grid
                               // button goes back to its plain look.
                               m_host.keyGrid().showPlain(m_controlId);
                           }
                       }});
}

void Tesmarin_DlgComposite::setUp()
{
    // The skin and pictures load once for each dialog; later openings only place the controls
    // again.
    if (m_setUp)
        return;
    m_setUp = true;
    initialiseSkin();
    // Fills m_pictures as [set][look] in the order of kPagePictures.
    for (int set = 0; set < kPictureSetCount; ++set)
        for (int look = 0; look < 4; ++look)
            m_pictures[std::size_t(set)][std::size_t(look)] = QPixmap(picturePath(kPagePictures[set][look]));
    // A page button marked as the page shown has the hover picture, and so
    // the hover caption.
    widgets::CaptionStyle caption = captionStyle(kFace, kCaptionPoints, Qt::AlignCenter);
    caption.selected = caption.hover;
    for (CImageButton* b : std::as_const(m_buttons))
        b->setCaptionStyle(caption);
    for (const SkinnedControl& c : kLabels)
        widgets::placeControl(m_labels[c.id], skin(), c.skinKey);
    widgets::placeControl(m_keyInput, skin(), "FUNC_KEY_INPUT");
    widgets::placeControl(m_mediaList, skin(), "FUNC_MEDIA_SELECT");
    widgets::placeControl(m_functionList, skin(), "FUNC_FUNCTION_SELECT");
    // The macro page is placed with the looks of the macro set.
    m_macroPage->setUp(skin(), looksOf(MacroSet));
}

widgets::ButtonLooks Tesmarin_DlgComposite::looksOf(PictureSet set) const
{
    // Maps the four pictures to normal, hover, pressed and disabled, and hover again for the
    // selected look; the first row gives key_normal, key_over, key_down, key_normal, key_over.
    const auto& p = m_pictures[std::size_t(set)];
    // A page button marked as the page shown takes the hover picture.
    return {p[0], p[1], p[2], p[3], p[1]};
}

void Tesmarin_DlgComposite::placeControls()
{
    for (const SkinnedControl& c : kButtons) {
        // Every opening starts from the skin: enabled unless it leaves the button out.
        m_buttons[c.id]->setEnabled(c.id != kMask && c.id != kTitle);
        widgets::placeWithFaces(m_buttons[c.id], skin(), c.skinKey, looksOf(KeySet));
    }
    const bool macroOnly = m_edit.isMacroOnly();
    // Macro-only mode redraws the four page-kind buttons and the title from the second macro set.
    if (macroOnly) {
        for (int id : kMacroOnlyDisabled)
            m_buttons[id]->setLooks(looksOf(MacroOnlySet));
        m_buttons[kTitle]->setLooks(looksOf(MacroOnlySet));
    }
    for (int id : kMacroOnlyDisabled)
        m_buttons[id]->setEnabled(m_buttons[id]->isEnabled() && !macroOnly);
    // The mask goes to the back, so the other controls draw over it.
    m_buttons[kMask]->lower();
    // Tab order follows the on-screen layout and is worked out again on each opening.
    widgets::orderTabsByLayout(this);
}

void Tesmarin_DlgComposite::begin(const Opening& opening)
{
    // 8: the record as it is. With the keyboard's profile unknown there is
    // no record to show: the editor starts on an empty single-key page and
    // Apply says why it cannot store anything. 9: macro-only mode.
    m_edit.begin(opening.slot, opening.record, opening.pages);
    setUp();
    placeControls();
    // 6: the lists at their first entry.
    languageMessage(m_host.texts().currentIndex());
    // Reset here; in opening mode showPage then selects the stored value when it is in range.
    m_mediaList->setCurrentIndex(0);
    m_functionList->setCurrentIndex(0);
    // 7: the macros of the edit image, for the macro page.
    m_macroPage->load(opening.macros);
    // The three prompts hide in macro-only mode, and the !macroOnly tests in showPage keep them
    // hidden.
    if (m_edit.isMacroOnly())
        for (int id : {kKeyPrompt, kMediaPrompt, kFunctionPrompt})
            m_labels[id]->hide();
    // 10: the key the record sends, if any.
    m_keyInput->clear();
    // Opening mode lets showPage load the stored record's value into its page.
    showPage(PageShow::Opening);
    showApplyEnabled();
    // 11: beside the key, unless it is the macro editor.
    if (!m_edit.isMacroOnly())
        placeBesideButton();
    // Shown modeless; the call returns at once and finish() closes the dialog later.
    show();
    raise();
    activateWindow();
}

QPoint editorPlacement(const QRect& button, const QSize& dialog, const QRect& screen)
{
    // Tries right-below, right-above, left-below and left-above in that order. If none fits, the
    // start stays right-below and the clamps keep it on the screen. Example: a 50×20 button at
    // (100,100), a 300×200 dialog and a 1920×1080 screen at (0,0) give right 150 and bottom 120;
    // it fits right and below, so the result is (150,120).
    const int w = dialog.width(), h = dialog.height();
    // Edges as the rule sees them: right and bottom just past the button.
    const int left = button.x(), top = button.y();
    // Right and bottom are x+width and y+height, one past the last pixel, unlike QRect::right().
    const int right = button.x() + button.width(), bottom = button.y() + button.height();
    const bool fitsRight = screen.x() + screen.width() - right >= w;
    const bool fitsLeft = left - screen.x() >= w;
    const bool fitsBelow = screen.y() + screen.height() - bottom >= h;
    const bool fitsAbove = top - screen.y() >= h;
    QPoint at(right, bottom);
    if (fitsRight && fitsBelow)
        at = {right, bottom};
    else if (fitsRight && fitsAbove)
        at = {right, top - h};
    else if (fitsLeft && fitsBelow)
        at = {left - w, bottom};
    else if (fitsLeft && fitsAbove)
        at = {left - w, top - h};
    // On a screen too small for the editor beside the key, it stays on the screen.
    at.setX(std::clamp(at.x(), screen.x(), std::max(screen.x(), screen.x() + screen.width() - w)));
    // std::max keeps the upper bound at or above the lower, as std::clamp needs. Example: a screen
    // 600 high and a dialog 800 high give the bound max(0,-200)=0, so y is 0.
    at.setY(std::clamp(at.y(), screen.y(), std::max(screen.y(), screen.y() + screen.height() - h)));
    return at;
}

void Tesmarin_DlgComposite::placeBesideButton()
{
    const QWidget* b = m_host.keyGrid().button(m_controlId);
    // With no grid button, or no screen for it, the editor stays where it was.
    if (!b || !b->screen())
        return;
    // The button's rectangle is taken in global coordinates to match the screen geometry.
    move(editorPlacement(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()), size(), b->screen()->geometry()));
}

// --- Pages ----------------------------------------------------------------------

void Tesmarin_DlgComposite::showPage(PageShow showing)
{
    const bool opening = showing == PageShow::Opening;
    const AssignmentKind kind = m_edit.pageKind();
    const model::KeyAssignment& stored = m_edit.storedRecord();
    const bool keyPage = m_edit.onSingleKeyPage();
    PictureSet set = KeySet;
    // Picks the mask's picture set and starts or stops key capture to suit the page.
    if (kind == AssignmentKind::PlayMacro) {
        set = MacroSet;
        // Key capture runs only on the single-key page.
        m_capture.stop();
        // The stored macro is chosen when the record plays one.
        const bool playsMacro = stored.kind == AssignmentKind::PlayMacro;
        // PlayedMacro only when opening a record that plays a macro, with stored.value as its
        // macro.
        m_macroPage->show(opening && playsMacro ? MacroPage::Showing::PlayedMacro : MacroPage::Showing::Again,
                          stored.value);
    } else if (!keyPage) {
        set = kind == AssignmentKind::Media ? MediaSet : FunctionSet;
        m_capture.stop();
        QComboBox* list = kind == AssignmentKind::Media ? m_mediaList : m_functionList;
        // Used only on opening and only when in range: value 3 in a list of 10 selects the fourth
        // entry, and value 12 keeps the first.
        if (opening && stored.value < std::uint32_t(list->count()))
            list->setCurrentIndex(int(stored.value));
    } else {
        // Each key goes to captureKey, whose return says whether the key was taken.
        m_capture.start(this, [this](const CapturedKey& key) { return captureKey(key); });
        if (opening && kind == AssignmentKind::Key && m_edit.capturedKey() != model::NoKey)
            m_keyInput->setText(ui::keyName(m_host.texts(), m_edit.capturedKey()));
    }
    if (kind != AssignmentKind::PlayMacro)
        m_macroPage->hide();
    m_buttons[kMask]->setLooks(looksOf(set));

    const bool macroOnly = m_edit.isMacroOnly();
    const bool media = kind == AssignmentKind::Media;
    const bool function = kind == AssignmentKind::Function;
    m_labels[kKeyPrompt]->setVisible(keyPage && !macroOnly);
    m_keyInput->setVisible(keyPage);
    m_labels[kMediaPrompt]->setVisible(media && !macroOnly);
    m_mediaList->setVisible(media);
    m_labels[kFunctionPrompt]->setVisible(function && !macroOnly);
    m_functionList->setVisible(function);
    // Page buttons show as selected for the current kind, and the selected look is the hover
    // picture.
    m_buttons[kKeyPage]->setSelected(keyPage);
    m_buttons[kMacroPage]->setSelected(kind == AssignmentKind::PlayMacro);
    m_buttons[kMediaPage]->setSelected(media);
    m_buttons[kFunctionPage]->setSelected(function);
    // The page's input takes the focus; the macro page leaves it where it is.
    if (keyPage)
        m_keyInput->setFocus();
    else if (media)
        m_mediaList->setFocus();
    else if (function)
        m_functionList->setFocus();
}

void Tesmarin_DlgComposite::selectPage(AssignmentKind kind)
{
    // When m_edit refuses the switch, nothing is redrawn.
    if (!m_edit.selectPage(kind))
        return;
    showPage(PageShow::Switch);
    showApplyEnabled();
}

void Tesmarin_DlgComposite::clearAssignment()
{
    // Clear switches to the single-key page first, then empties the captured key.
    selectPage(AssignmentKind::Key);
    // The input is emptied only when clearKey returns true.
    if (m_edit.clearKey())
        m_keyInput->clear();
}

bool Tesmarin_DlgComposite::captureKey(const CapturedKey& key)
{
    const keys::AssignmentEdit::Capture result =
        m_edit.capture(key.key, key.transition == platform::KeyTransition::Press);
    if (result == keys::AssignmentEdit::Capture::Captured) {
        m_keyInput->setText(ui::keyName(m_host.texts(), key.key));
        showApplyEnabled();
    }
    // Media keys keep working while the page waits for a key.
    return result != keys::AssignmentEdit::Capture::PassedOn;
}

// --- Apply and close --------------------------------------------------------------

void Tesmarin_DlgComposite::apply(std::function<void()> then)
{
    // An Apply or OK while an apply job is out is dropped, together with its then step.
    if (m_applying)
        return;
    // A snapshot of the page inputs that m_edit turns into a record and checks for a macro choice.
    const keys::PageInputs inputs{m_macroPage->hasMacros(), m_macroPage->currentMacroId(),
                                  m_macroPage->repeatCount(), m_mediaList->currentIndex(),
                                  m_functionList->currentIndex()};
    // A key never plays a macro the user did not choose: nothing is stored.
    if (m_edit.needsMacroChoice(inputs)) {
        m_host.prompter().inform(this, text("EXTRA_CHOOSE_MACRO"));
        return;
    }
    m_applying = true;
    struct Result
    {
        bool stored = false;
        int macroRecordsChanged = 0;
        keys::KeyRecords records;
    };
    auto result = std::make_shared<Result>();
    storage::KeyboardSide& keyboard = m_host.keyboard();
    // The macros first: their commit also stops a recording and ends an
    // edit of the event list.
    auto macros = std::make_shared<std::vector<model::MacroRecord>>(m_macroPage->macrosToCommit());
    // Built on the UI thread before queuing, from the same snapshot as the check above.
    const model::KeyAssignment record = m_edit.recordToStore(inputs);
    const int index = keys::recordIndex(m_layer, m_edit.slot());
    // The worker commits the macros, stores the record only for a profile in range and reads every
    // key record again; the second step shows the result, and the third resets m_applying and runs
    // then.
    m_host.jobs().run({[&keyboard, record, index, result, macros] {
                           result->macroRecordsChanged = keyboard.commitMacros(std::move(*macros));
                           const int profile = keyboard.activeProfile();
                           if (profile >= 0 && profile < device::kProfileCount)
                               result->stored = keyboard.storeAssignment(profile, index, record);
                           // The summaries name the macros too.
                           result->records = keys::readRecords(keyboard, keys::MarkScope::AllKeys);
                       },
                       [this, result] {
                           m_host.showSummaries(result->records);
                           // Keys whose macro went are changed settings too.
                           if (result->macroRecordsChanged > 0)
                               m_host.setChanged(true);
                           // When nothing was stored, the message shows and the edit stays
                           // unapplied, so Apply stays enabled.
                           if (!result->stored) {
                               m_host.prompter().inform(this, text("APPLY_PROMPT"));
                               return;
                           }
                           // The grid marks the key as edited only if the editor is still open
                           // when the job completes.
                           if (isOpen())
                               m_host.keyGrid().showEdited(m_controlId);
                           m_edit.markApplied();
                           showApplyEnabled();
                           m_host.setChanged(true);
                       },
                       [this, then = std::move(then)] {
                           // Cleared after the result step, so then finds the editor unlocked.
                           m_applying = false;
                           if (then)
                               then();
                       }});
}

void Tesmarin_DlgComposite::finish(int result)
{
    // finish runs once for each opening; a second call finds the editor no longer open.
    if (!isOpen())
        return;
    m_capture.stop();
    m_macroPage->close();
    m_edit.markApplied();
    m_openCount = 0;
    m_host.keyGrid().showPlain(m_controlId);
    done(result);
}

void Tesmarin_DlgComposite::close()
{
    if (isOpen())
        finish(Rejected);
}

void Tesmarin_DlgComposite::reject()
{
    // Every way of rejecting goes through finish, so capture stops and the grid button is reset.
    finish(Rejected);
}

void Tesmarin_DlgComposite::showApplyEnabled()
{
    // Apply is enabled exactly while the edit holds unapplied changes.
    m_buttons[kApply]->setEnabled(m_edit.isModified());
}

// --- Commands and keys --------------------------------------------------------------

void Tesmarin_DlgComposite::command(int id)
{
    // Ignores commands while hidden, Ctrl+W included, as during the wait between open and begin.
    if (!isVisible())
        return;
    switch (id) {
    case kOk:
        // OK closes only from the apply job's last step, through the then callback.
        apply([this] { finish(Accepted); });
        break;
    case kCancel:
        finish(Rejected);
        break;
    case kApply:
        apply({});
        break;
    case kKeyPage:
        selectPage(AssignmentKind::Key);
        break;
    case kMacroPage:
        selectPage(AssignmentKind::PlayMacro);
        break;
    case kMediaPage:
        selectPage(AssignmentKind::Media);
        break;
    case kFunctionPage:
        selectPage(AssignmentKind::Function);
        break;
    case kClear:
        clearAssignment();
        break;
    case kOnScreenKeyboard:
        startOnScreenKeyboard();
        break;
    default:
        // Any other id belongs to the macro page's own controls.
        m_macroPage->command(id);
        break;
    }
}

void Tesmarin_DlgComposite::startOnScreenKeyboard()
{
    if (!platform::startOnScreenKeyboard())
        m_host.prompter().inform(this, text("COMPOSITE_NO_OSK"));
}

void Tesmarin_DlgComposite::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape never close the editor.
    if (isEnterOrEscape(event)) {
        event->accept();
        return;
    }
    // F1 opens the help page and does not reach the base dialog.
    if (event->key() == Qt::Key_F1) {
        m_host.openHelpPage();
        event->accept();
        return;
    }
    CBaseDialog::keyPressEvent(event);
}

void Tesmarin_DlgComposite::keyReleaseEvent(QKeyEvent* event)
{
    // Releases are swallowed too, so neither half of Enter or Escape reaches the base dialog.
    if (isEnterOrEscape(event)) {
        event->accept();
        return;
    }
    CBaseDialog::keyReleaseEvent(event);
}

void Tesmarin_DlgComposite::languageMessage(int languageIndex)
{
    const auto text = [this, languageIndex](const char* key) {
        return uiText(m_host.texts(), key, languageIndex);
    };
    const bool macroOnly = m_edit.isMacroOnly();
    // Disabled in macro-only mode, the pages keep their names: a reader sees
    // (and hears) what is not available here.
    m_buttons[kKeyPage]->setText(text("SINGLE_KEY"));
    m_buttons[kMediaPage]->setText(text("MULTI_MEDIA"));
    m_buttons[kFunctionPage]->setText(text("FUNCTION_KEY"));
    m_buttons[kMacroPage]->setText(text("MACRO_SETTING"));
    m_buttons[kOk]->setText(text("MACRO_OK"));
    m_buttons[kCancel]->setText(text("MACRO_CANCLE"));
    m_buttons[kCancel]->setToolTip(text("EXTRA_EDITOR_CANCEL_TIP"));
    // The title names the key being edited.
    const widgets::CImageButton* key = m_host.keyGrid().button(m_controlId);
    const QString heading = macroOnly ? text("MACRO_EDIT_TISHI") : text("KEY_SETTING_TISHI");
    // Outside macro-only mode, when the key's grid button is found, its accessible name is filled
    // into EXTRA_EDITOR_TITLE; otherwise the plain heading is used.
    setWindowTitle(key && !macroOnly ? fillText(text("EXTRA_EDITOR_TITLE"), key->accessibleName()) : heading);
    m_labels[kHeading]->setText(windowTitle());
    m_buttons[kApply]->setText(text("COMPOSITE_APPLY"));
    m_labels[kKeyPrompt]->setText(text("SINGLE_STATIC"));
    m_labels[kMediaPrompt]->setText(text("MEDIA_EDIT_TISHI"));
    m_labels[kFunctionPrompt]->setText(text("FUNCTION_TISHI"));
    m_buttons[kClear]->setToolTip(text("COMPOSITE_PROMPT_CLEAR"));
    m_buttons[kOnScreenKeyboard]->setToolTip(text("COMPOSITE_PROMPT_OSK"));

    // The lists name their entries in the language too; the choice stays.
    const auto lookup = [this, languageIndex](std::string_view key) {
        return m_host.texts().text(presentation::TextSection::Text, key, languageIndex);
    };
    // Read before clear(). An empty list reports -1, so max(0, …) falls back to the first entry,
    // as on the first fill.
    const int media = m_mediaList->currentIndex();
    m_mediaList->clear();
    // One entry per media key in model order, so list index i is media key i, matching
    // stored.value.
    for (std::size_t i = 0; i < model::MediaCount; ++i)
        m_mediaList->addItem(fromUtf8(model::keyText(model::mediaKeyId(i), lookup)));
    m_mediaList->setCurrentIndex(std::max(0, media));
    const int function = m_functionList->currentIndex();
    m_functionList->clear();
    for (std::string_view key : keys::kFunctionTextKeys)
        m_functionList->addItem(
            fromUtf8(m_host.texts().text(presentation::TextSection::Text, key, languageIndex)));
    m_functionList->setCurrentIndex(std::max(0, function));
    // The macro page follows the same language.
    m_macroPage->languageMessage(languageIndex);
}

} // namespace tesmarin::ui
