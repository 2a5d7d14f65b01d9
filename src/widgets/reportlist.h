#pragma once

// The report list of the skinned dialogs: rows of cells under plain column
// headers (they take no clicks and sort nothing), full-row selection and grid
// lines, optional check boxes in the first column, grey cells, and in-place
// editing of single cells with a line edit or a drop-down list.
//
// Editing: a cell opens its editor by double-click, a click on a cell of the
// selected row, F2, or editCell(). When the editor closes with a value, the
// list's cell check judges the typed value: accept it, refuse it (the cell
// keeps its text), or correct it (the cell takes the corrected text). The
// list then reports cellEdited or editRefused; both signals arrive after the
// editor has closed (queued), so a slot may open a message box.
//
// Check boxes: in single-check mode, ticking a row clears the tick of every
// other row. checkChanged reports each row whose tick changed, whether the
// user or the program changed it. UI thread only.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <span>
#include <vector>

namespace tesmarin::widgets {

struct ReportColumn
{
    QString header;
    int width = 100; // pixels
};

enum class CheckBoxes
{
    None,
    Multiple,
    Single,
};

enum class CellEditor
{
    None, // the cell cannot be edited
    Text,
    DropDown, // a list of fixed choices
};

// What the cell check makes of a typed value.
struct CellVerdict
{
    enum class Kind
    {
        Accept,
        Refuse,
        Correct,
    };
    Kind kind = Kind::Accept;
    QString value; // the corrected text (Correct only)

    static CellVerdict accept() { return {}; }
    static CellVerdict refuse() { return {Kind::Refuse, {}}; }
    static CellVerdict correct(QString value) { return {Kind::Correct, std::move(value)}; }
};

class CReportList : public QTableWidget
{
    Q_OBJECT

public:
    // Judges a value typed or chosen into a cell. It must not open windows;
    // messages belong in the slots of cellEdited and editRefused.
    using CellCheck = std::function<CellVerdict(int row, int column, const QString& typed)>;

    // Background and text colours of grey cells.
    static const QColor kGreyBackground;
    static const QColor kGreyText;

    explicit CReportList(QWidget* parent = nullptr);

    // Replaces the columns (and drops every row).
    void setColumns(std::span<const ReportColumn> columns);
    void setHeaderText(int column, const QString& text);
    QString headerText(int column) const;

    void setCheckBoxes(CheckBoxes mode);
    CheckBoxes checkBoxes() const { return m_checkBoxes; }

    // Appends (or inserts before `row`) a row with these texts, one per
    // column from the left (missing ones empty), not ticked. Returns its index.
    int appendRow(const QStringList& texts);
    int insertRowAt(int row, const QStringList& texts);
    // Removes the row; nothing for an index out of range.
    void removeRowAt(int row);
    void clearRows();

    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    QStringList rowTexts(int row) const;

    bool isChecked(int row) const;
    // Ticks or clears the row (in single-check mode ticking clears the others).
    void setChecked(int row, bool checked);
    // The first ticked row, -1 when none is.
    int firstChecked() const;

    // The first selected row, -1 when none is.
    int selectedRow() const;
    // Selects the row alone and makes it current; -1 clears the selection.
    void selectOnly(int row);

    void setCellGrey(int row, int column, bool grey);
    bool isCellGrey(int row, int column) const;

    // The editor of every cell of a column; a cell may have its own.
    void setColumnEditor(int column, CellEditor editor, const QStringList& choices = {});
    void setCellEditor(int row, int column, CellEditor editor, const QStringList& choices = {});
    CellEditor cellEditor(int row, int column) const;
    QStringList cellChoices(int row, int column) const;

    // No check: every value is accepted.
    void setCellCheck(CellCheck check) { m_check = std::move(check); }
    // Opens the cell's editor (nothing for a cell without one).
    bool editCell(int row, int column);
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // Ends an edit under way as if the user confirmed it.
    void finishEditing();
    // The editor widget while a cell is being edited (tests), else null.
    QWidget* cellEditorWidget() const;

    // What the editor does when it closes with `typed` (the delegate's part;
    // also for tests): judges it and stores the result. True when stored.
    bool commitTyped(int row, int column, const QString& typed);

signals:
    void checkChanged(int row, bool checked);
    // A cell's editor opened.
    void editStarted(int row, int column);
    // The cell took `text` (the typed value, or its correction).
    void cellEdited(int row, int column, const QString& text);
    // The check refused `typed`; the cell kept its text.
    void editRefused(int row, int column, const QString& typed);

private:
    QTableWidgetItem* itemAt(int row, int column) const;
    QTableWidgetItem* makeItem(int column, const QString& text) const;
    void applyEditor(QTableWidgetItem* item, CellEditor editor, const QStringList& choices) const;
    void onItemChanged(QTableWidgetItem* item);
    void storeCheck(QTableWidgetItem* item, bool checked);

    CheckBoxes m_checkBoxes = CheckBoxes::None;
    struct ColumnEditor
    {
        CellEditor editor = CellEditor::None;
        QStringList choices;
    };
    std::vector<ColumnEditor> m_columnEditors;
    CellCheck m_check;
    bool m_updating = false;
};

} // namespace tesmarin::widgets
