/*
 * Presents rows of texts in a dark table whose first column can carry check boxes in none, single
 * or multiple mode, and whose cells open a text or drop-down editor chosen per column or per cell.
 * Each item carries its editor, its choices, a grey mark and its last reported tick in custom data
 * roles. Programmatic changes set m_updating, so onItemChanged reacts only to a user's click on a
 * box, which it passes through setChecked. Edits end in commitTyped, where the optional check
 * accepts, corrects or refuses the text, and the outcome is signalled through the event loop.
 */
#include "widgets/reportlist.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace tesmarin::widgets {

namespace {

// Custom item roles: the CellEditor as an int, the drop-down choices, and the grey mark.
constexpr int kEditorRole = Qt::UserRole + 1;
constexpr int kChoicesRole = Qt::UserRole + 2;
constexpr int kGreyRole = Qt::UserRole + 3;
constexpr int kCheckedRole = Qt::UserRole + 4; // the tick as last reported

// Object name given to every editor, by which cellEditorWidget finds the open one.
const char kEditorName[] = "cellEditor";

// Colours of the skin's sunken wells, so the list sits in its well seamlessly.
const QColor kBase(0x0e, 0x10, 0x13);
const QColor kAlternate(0x13, 0x16, 0x1a);
const QColor kText(0xe4, 0xe4, 0xe4);
const QColor kHeader(0x1b, 0x1e, 0x24);
const QColor kGrid(0x2a, 0x2e, 0x36);
const QColor kSelection(0x0b, 0x56, 0x69);
const QColor kAccent(0x22, 0xc8, 0xf0);
const QColor kBoxEdge(0x8a, 0x93, 0x9e);

// Creates the cell's editor and hands what it closes with to the list.
class ReportDelegate final : public QStyledItemDelegate
{
public:
    explicit ReportDelegate(CReportList& list) : QStyledItemDelegate(&list), m_list(list) {}

    // The style's check box is drawn in the palette's dark colours and would
    // vanish in the dark list: the box is drawn again, in the style's place
    // for it (where a click toggles it), with a light edge and the accent.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The stock item is painted first and the box drawn over it; initStyleOption is needed to
        // learn whether the item has a box and what its check state is.
        QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator))
            return;
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QRectF box = QRectF(style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget))
                               .adjusted(1.5, 1.5, -1.5, -1.5);
        const bool checked = opt.checkState == Qt::Checked;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(checked ? kAccent : kBoxEdge, 1.2));
        painter->setBrush(checked ? kAccent : kBase);
        painter->drawRoundedRect(box, 3, 3);
        if (checked) {
            QPen tick(kBase, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(tick);
            // The tick's three points are fractions of the box, so the tick scales with the
            // style's indicator size.
            const QPointF points[] = {{box.left() + box.width() * 0.22, box.top() + box.height() * 0.52},
                                      {box.left() + box.width() * 0.42, box.top() + box.height() * 0.72},
                                      {box.left() + box.width() * 0.78, box.top() + box.height() * 0.30}};
            painter->drawPolyline(points, 3);
        }
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        QWidget* editor = nullptr;
        switch (m_list.cellEditor(index.row(), index.column())) {
        case CellEditor::None:
            // No editor means the view opens none, and editStarted is not emitted.
            return nullptr;
        case CellEditor::Text: {
            auto* line = new QLineEdit(parent);
            line->setFrame(false);
            editor = line;
            break;
        }
        case CellEditor::DropDown: {
            auto* combo = new QComboBox(parent);
            combo->addItems(m_list.cellChoices(index.row(), index.column()));
            // A choice ends the edit at once, as a drop-down list of a report list does.
            connect(combo, &QComboBox::activated, this, [this, combo] {
                // createEditor is const while the signals are not, hence the cast.
                auto* self = const_cast<ReportDelegate*>(this);
                emit self->commitData(combo);
                emit self->closeEditor(combo);
            });
            // Deferred so the popup opens after the view has placed and shown the editor. With the
            // combo as context, the call is dropped if the editor is deleted first, and a hidden
            // editor gets no popup.
            QTimer::singleShot(0, combo, [combo] {
                if (combo->isVisible())
                    combo->showPopup();
            });
            editor = combo;
            break;
        }
        }
        editor->setObjectName(QLatin1String(kEditorName));
        // Emitted before the view fills in the editor's data.
        emit m_list.editStarted(index.row(), index.column());
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(text);
            // All text is selected so typing replaces the old value.
            line->selectAll();
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A cell text that is not among the choices leaves no current item, and setModelData
            // then commits nothing.
            combo->setCurrentIndex(combo->findText(text));
        }
    }

    // The model is bypassed: every commit goes through commitTyped so the check applies.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            m_list.commitTyped(index.row(), index.column(), line->text());
        else if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->currentIndex() >= 0)
            m_list.commitTyped(index.row(), index.column(), combo->currentText());
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    CReportList& m_list;
};

} // namespace

const QColor CReportList::kGreyBackground(0x2c, 0x30, 0x37);
const QColor CReportList::kGreyText(0x9a, 0xa0, 0xa8);

CReportList::CReportList(QWidget* parent) : QTableWidget(parent)
{
    // One whole row is selected at a time; edits open on a double click, a click on a selected
    // cell, or the platform's edit key.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The arrow keys move between rows; Tab goes on to the next control.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    setShowGrid(true);
    setWordWrap(false);
    // Sorting stays off, so rows stay in the order they were inserted.
    setSortingEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new ReportDelegate(*this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    QHeaderView* header = horizontalHeader();
    // The header only labels; clicks on it do nothing.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    QPalette p = palette();
    p.setColor(QPalette::Base, kBase);
    p.setColor(QPalette::AlternateBase, kAlternate);
    p.setColor(QPalette::Window, kBase);
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::Button, kHeader);
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::Highlight, kSelection);
    p.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(p);
    setFrameShape(QFrame::NoFrame);
    // Plain headers: flat cells in the colours of the skin, no raised look.
    setStyleSheet(
        QStringLiteral("QTableView { gridline-color: %1; }"
                       "QHeaderView { background: %2; }"
                       "QHeaderView::section { background: %2; color: %3; border: none;"
                       " border-right: 1px solid %1; border-bottom: 1px solid %1; padding: 3px 6px; }"
                       "QTableView QLineEdit { background: %4; color: white; border: 1px solid %5; }"
                       // The scroll bars in the list's dark colours too.
                       "QScrollBar { background: %4; border: none; }"
                       "QScrollBar:vertical { width: 12px; }"
                       "QScrollBar:horizontal { height: 12px; }"
                       "QScrollBar::handle { background: %1; border-radius: 4px; margin: 2px; }"
                       "QScrollBar::handle:hover { background: %6; }"
                       "QScrollBar::handle:vertical { min-height: 24px; }"
                       "QScrollBar::handle:horizontal { min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(kGrid.name(), kHeader.name(), kText.name(), kBase.name(), kAccent.name(), kBoxEdge.name()));

    // All item changes pass through onItemChanged, which filters out the list's own.
    connect(this, &QTableWidget::itemChanged, this, &CReportList::onItemChanged);
}

void CReportList::setColumns(std::span<const ReportColumn> columns)
{
    // Old rows are removed first, and every column's editor resets to the default ColumnEditor;
    // headers and widths come from the given columns.
    clearRows();
    setColumnCount(int(columns.size()));
    m_columnEditors.assign(columns.size(), {});
    for (int c = 0; c < int(columns.size()); ++c) {
        setHorizontalHeaderItem(c, new QTableWidgetItem(columns[std::size_t(c)].header));
        setColumnWidth(c, columns[std::size_t(c)].width);
    }
}

void CReportList::setHeaderText(int column, const QString& text)
{
    if (QTableWidgetItem* item = horizontalHeaderItem(column))
        item->setText(text);
}

QString CReportList::headerText(int column) const
{
    const QTableWidgetItem* item = horizontalHeaderItem(column);
    return item ? item->text() : QString();
}

void CReportList::setCheckBoxes(CheckBoxes mode)
{
    m_checkBoxes = mode;
    int ticked = 0;
    for (int r = 0; r < rowCount(); ++r) {
        QTableWidgetItem* item = itemAt(r, 0);
        if (!item)
            continue;
        // Blocking the list's signals keeps itemChanged from reaching onItemChanged while flags
        // and states change; no checkChanged is emitted either.
        const QSignalBlocker blocker(this);
        if (mode == CheckBoxes::None) {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // Clearing the check-state data removes the indicator itself, not just the tick.
            item->setData(Qt::CheckStateRole, QVariant());
            item->setData(kCheckedRole, false);
            continue;
        }
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Single-check keeps the first tick only.
        const bool keep = isChecked(r) && (mode == CheckBoxes::Multiple || ticked++ == 0);
        storeCheck(item, keep);
    }
}

QTableWidgetItem* CReportList::itemAt(int row, int column) const
{
    // Out-of-range coordinates give nullptr, which the callers treat as a missing cell.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    return item(row, column);
}

QTableWidgetItem* CReportList::makeItem(int column, const QString& text) const
{
    auto* item = new QTableWidgetItem(text);
    // New items are neither editable nor checkable until the editor and the check mode grant it.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (column == 0 && m_checkBoxes != CheckBoxes::None) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(kCheckedRole, false);
    }
    // The column must already have an entry in m_columnEditors, which setColumns sizes.
    const ColumnEditor& e = m_columnEditors[std::size_t(column)];
    applyEditor(item, e.editor, e.choices);
    return item;
}

void CReportList::applyEditor(QTableWidgetItem* item, CellEditor editor, const QStringList& choices) const
{
    item->setData(kEditorRole, int(editor));
    item->setData(kChoicesRole, choices);
    // The editable flag is what lets the view's edit triggers reach the delegate.
    if (editor == CellEditor::None)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    else
        item->setFlags(item->flags() | Qt::ItemIsEditable);
}

int CReportList::appendRow(const QStringList& texts)
{
    return insertRowAt(rowCount(), texts);
}

int CReportList::insertRowAt(int row, const QStringList& texts)
{
    // Example: with 3 rows, row 99 becomes 3, an append, and that clamped row is returned.
    row = std::clamp(row, 0, rowCount());
    // Guards the itemChanged emitted by setItem; texts beyond the column count are ignored and
    // missing ones are left empty.
    m_updating = true;
    insertRow(row);
    for (int c = 0; c < columnCount(); ++c)
        setItem(row, c, makeItem(c, c < texts.size() ? texts[c] : QString()));
    m_updating = false;
    return row;
}

void CReportList::removeRowAt(int row)
{
    // Out-of-range rows are ignored.
    if (row >= 0 && row < rowCount())
        removeRow(row);
}

void CReportList::clearRows()
{
    // Only the rows go; columns, headers and column editors stay.
    setRowCount(0);
}

QString CReportList::cellText(int row, int column) const
{
    const QTableWidgetItem* item = itemAt(row, column);
    return item ? item->text() : QString();
}

void CReportList::setCellText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = itemAt(row, column)) {
        m_updating = true;
        item->setText(text);
        m_updating = false;
    }
}

QStringList CReportList::rowTexts(int row) const
{
    QStringList texts;
    // An out-of-range row gives one empty string per column.
    for (int c = 0; c < columnCount(); ++c)
        texts.push_back(cellText(row, c));
    return texts;
}

bool CReportList::isChecked(int row) const
{
    const QTableWidgetItem* item = itemAt(row, 0);
    // In None mode every row reads as unticked, whatever the stored tick.
    return item && m_checkBoxes != CheckBoxes::None && item->data(kCheckedRole).toBool();
}

void CReportList::storeCheck(QTableWidgetItem* item, bool checked)
{
    // The previous guard value is restored rather than cleared, so a call made while already
    // updating leaves the guard set.
    const bool wasUpdating = std::exchange(m_updating, true);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    item->setData(kCheckedRole, checked);
    m_updating = wasUpdating;
}

void CReportList::setChecked(int row, bool checked)
{
    QTableWidgetItem* target = itemAt(row, 0);
    if (!target || m_checkBoxes == CheckBoxes::None)
        return;
    // All stores happen before any signal, so receivers see the final ticks. Example: in Single
    // mode with row 2 ticked, setChecked(5, true) emits (2, false) then (5, true); ticking an
    // already ticked row emits nothing for it.
    std::vector<std::pair<int, bool>> changes;
    if (checked && m_checkBoxes == CheckBoxes::Single)
        for (int r = 0; r < rowCount(); ++r)
            if (r != row && isChecked(r)) {
                storeCheck(itemAt(r, 0), false);
                changes.emplace_back(r, false);
            }
    if (isChecked(row) != checked)
        changes.emplace_back(row, checked);
    storeCheck(target, checked);
    for (const auto& [r, c] : changes)
        emit checkChanged(r, c);
}

int CReportList::firstChecked() const
{
    for (int r = 0; r < rowCount(); ++r)
        if (isChecked(r))
            return r;
    return -1;
}

void CReportList::onItemChanged(QTableWidgetItem* item)
{
    if (m_updating || item->column() != 0 || m_checkBoxes == CheckBoxes::None)
        return;
    // A click on the box: the item's check state moved away from the stored tick.
    const bool now = item->checkState() == Qt::Checked;
    // Comparing with the stored tick tells a click from other data changes; routing it through
    // setChecked applies the single-check rule and emits checkChanged.
    if (now != item->data(kCheckedRole).toBool())
        setChecked(item->row(), now);
}

int CReportList::selectedRow() const
{
    int first = -1;
    // The lowest selected row is returned, or -1 with no selection.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void CReportList::selectOnly(int row)
{
    if (row < 0 || row >= rowCount()) {
        clearSelection();
        return;
    }
    // Setting the current cell first moves the current index to the row as well as selecting it;
    // an out-of-range row clears the selection instead.
    setCurrentCell(row, 0);
    selectRow(row);
}

void CReportList::setCellGrey(int row, int column, bool grey)
{
    QTableWidgetItem* item = itemAt(row, column);
    if (!item)
        return;
    m_updating = true;
    item->setData(kGreyRole, grey);
    // Empty brushes drop the item's own colours, so the palette's colours show again.
    item->setBackground(grey ? QBrush(kGreyBackground) : QBrush());
    item->setForeground(grey ? QBrush(kGreyText) : QBrush());
    m_updating = false;
}

bool CReportList::isCellGrey(int row, int column) const
{
    const QTableWidgetItem* item = itemAt(row, column);
    return item && item->data(kGreyRole).toBool();
}

void CReportList::setColumnEditor(int column, CellEditor editor, const QStringList& choices)
{
    if (column < 0 || column >= columnCount())
        return;
    // The stored entry applies to rows made later; existing rows are overwritten too, including
    // per-cell editors set on them.
    m_columnEditors[std::size_t(column)] = {editor, choices};
    for (int r = 0; r < rowCount(); ++r)
        setCellEditor(r, column, editor, choices);
}

void CReportList::setCellEditor(int row, int column, CellEditor editor, const QStringList& choices)
{
    // Affects only that cell; a later setColumnEditor for its column replaces it.
    if (QTableWidgetItem* item = itemAt(row, column)) {
        m_updating = true;
        applyEditor(item, editor, choices);
        m_updating = false;
    }
}

CellEditor CReportList::cellEditor(int row, int column) const
{
    const QTableWidgetItem* item = itemAt(row, column);
    return item ? CellEditor(item->data(kEditorRole).toInt()) : CellEditor::None;
}

QStringList CReportList::cellChoices(int row, int column) const
{
    const QTableWidgetItem* item = itemAt(row, column);
    return item ? item->data(kChoicesRole).toStringList() : QStringList();
}

bool CReportList::editCell(int row, int column)
{
    QTableWidgetItem* item = itemAt(row, column);
    if (!item || cellEditor(row, column) == CellEditor::None)
        return false;
    setCurrentCell(row, column);
    edit(indexFromItem(item));
    // True only if an editor is open afterwards.
    return isEditing();
}

void CReportList::finishEditing()
{
    if (QWidget* editor = cellEditorWidget()) {
        // The editor's text is committed, through setModelData and the check, before the editor
        // closes.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QWidget* CReportList::cellEditorWidget() const
{
    if (!isEditing())
        return nullptr;
    // A closed editor waits hidden for its deletion; the open one is shown.
    const auto editors =
        viewport()->findChildren<QWidget*>(QLatin1String(kEditorName), Qt::FindDirectChildrenOnly);
    for (QWidget* editor : editors)
        if (!editor->isHidden())
            return editor;
    return nullptr;
}

bool CReportList::commitTyped(int row, int column, const QString& typed)
{
    QTableWidgetItem* item = itemAt(row, column);
    if (!item)
        return false;
    // Without a check every text is accepted as typed.
    const CellVerdict verdict = m_check ? m_check(row, column, typed) : CellVerdict::accept();
    if (verdict.kind == CellVerdict::Kind::Refuse) {
        // A refusal leaves the cell unchanged and returns false. Like cellEdited, the signal is
        // queued, so receivers run from the event loop rather than inside the delegate's commit,
        // and the list as context drops the call if the list is gone.
        QMetaObject::invokeMethod(
            this, [this, row, column, typed] { emit editRefused(row, column, typed); }, Qt::QueuedConnection);
        return false;
    }
    // A correction replaces the typed text, and the corrected text is what is stored and
    // signalled.
    const QString text = verdict.kind == CellVerdict::Kind::Correct ? verdict.value : typed;
    setCellText(row, column, text);
    QMetaObject::invokeMethod(
        this, [this, row, column, text] { emit cellEdited(row, column, text); }, Qt::QueuedConnection);
    return true;
}

} // namespace tesmarin::widgets
