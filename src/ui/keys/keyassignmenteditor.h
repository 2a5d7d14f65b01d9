#pragma once

// The key assignment editor: where the user decides what a key or a G key
// does in the keyboard's active profile — another key (captured as they
// press it), a macro, a media command or a keyboard function, or its
// default. It edits only the edit image; the main window's Apply sends it to
// the keyboard.
//
// Threads: UI thread. The record is read at opening and stored at Apply by
// jobs of the main window's queue, so the editor never waits for the image
// lock or the keyboard; while such a job runs the editor's input is held.

#include "keys/assignmentediting.h"
#include "model/profileimage.h"
#include "presentation/basedialog.h"
#include "storage/keyboardside.h"
#include "ui/common/keycapture.h"
#include "ui/keys/keyeditor.h"
#include "ui/macros/macropage.h"
#include "widgets/imagebutton.h"

#include <QHash>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tesmarin::ui {

// Where the editor goes beside the button that opened it (all in screen
// coordinates): right and below, else right and above, left and below, left
// and above, else right and below; always kept on the screen.
QPoint editorPlacement(const QRect& button, const QSize& dialog, const QRect& screen);

class Tesmarin_DlgComposite final : public presentation::CBaseDialog, public KeyEditor
{
    Q_OBJECT

public:
    // Control numbers.
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    static constexpr int kApply = 1015;
    static constexpr int kKeyPage = 1028;
    static constexpr int kMacroPage = 1029;
    static constexpr int kMediaPage = 1030;
    static constexpr int kFunctionPage = 1031;
    static constexpr int kClear = 1032;
    static constexpr int kMask = 1033;
    static constexpr int kKeyInput = 1127;
    static constexpr int kMediaList = 1128;
    static constexpr int kFunctionList = 1129;
    static constexpr int kTitle = 1131;
    static constexpr int kOnScreenKeyboard = 1132;
    static constexpr int kHeading = 1199;
    static constexpr int kKeyPrompt = 1201;
    static constexpr int kMediaPrompt = 1202;
    static constexpr int kFunctionPrompt = 1203;

    explicit Tesmarin_DlgComposite(KeyEditorHost& host);
    ~Tesmarin_DlgComposite() override;

    // The page pictures that the editor cannot do without, looked up in the
    // skin folder: the first one that cannot be read, empty when all can.
    static QString missingPagePicture(const QString& skinFolder);

    // --- KeyEditor ----------------------------------------------------------
    void open(int layer, int slot, int controlId, EditorPages pages) override;
    using presentation::CBaseDialog::open; // the dialog's own stays callable
    bool isOpen() const override { return m_openCount > 0; }
    // Cancel, when the editor is open.
    void close() override;
    void languageMessage(int languageIndex) override;

    // A click on a control, or its command.
    void command(int id);

    // --- State, for the main window and the tests ---------------------------
    model::AssignmentKind pageKind() const { return m_edit.pageKind(); }
    model::KeyId capturedKey() const { return m_edit.capturedKey(); }
    bool isModified() const { return m_edit.isModified(); }
    bool isMacroOnly() const { return m_edit.isMacroOnly(); }
    int slot() const { return m_edit.slot(); }
    int targetControl() const { return m_controlId; }
    widgets::CImageButton* button(int id) const { return m_buttons.value(id, nullptr); }
    QLineEdit* keyInput() const { return m_keyInput; }
    QComboBox* mediaList() const { return m_mediaList; }
    QComboBox* functionList() const { return m_functionList; }
    QLabel* label(int id) const { return m_labels.value(id, nullptr); }
    MacroPage& macroPage() const { return *m_macroPage; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

public slots:
    void reject() override;

private:
    enum PictureSet
    {
        KeySet,
        MacroSet,
        MacroOnlySet,
        MediaSet,
        FunctionSet,
        kPictureSetCount
    };
    struct Opening
    {
        int slot = 0;
        EditorPages pages = EditorPages::All;
        int profile = -1;
        std::optional<model::KeyAssignment> record;
        std::vector<model::MacroRecord> macros;
    };

    void setUp();
    void placeControls();
    widgets::ButtonLooks looksOf(PictureSet set) const;
    void begin(const Opening& opening);
    void placeBesideButton();
    // Which showing of a page: the opening's first, or a page button's.
    enum class PageShow
    {
        Opening,
        Switch,
    };
    void showPage(PageShow showing);
    void selectPage(model::AssignmentKind kind);
    void clearAssignment();
    bool captureKey(const CapturedKey& key);
    // Apply; `then` runs once it is done (also when it stored nothing).
    void apply(std::function<void()> then);
    void finish(int result);
    void showApplyEnabled();
    void startOnScreenKeyboard();
    QString text(const char* key) const;

    KeyEditorHost& m_host;
    KeyCapture m_capture;
    QHash<int, widgets::CImageButton*> m_buttons;
    QHash<int, QLabel*> m_labels;
    QLineEdit* m_keyInput = nullptr;
    QComboBox* m_mediaList = nullptr;
    QComboBox* m_functionList = nullptr;
    MacroPage* m_macroPage = nullptr;
    std::array<std::array<QPixmap, 4>, kPictureSetCount> m_pictures;
    bool m_setUp = false;

    // The opening's state.
    int m_openCount = 0;
    int m_controlId = 0;
    int m_layer = 0;
    keys::AssignmentEdit m_edit;
    bool m_applying = false;
};

} // namespace tesmarin::ui
