// The report list on its own: columns and plain headers, check boxes in
// single- and multiple-check mode, grey cells, and in-place editing with a
// cell check that accepts, refuses or corrects, through a line edit and a
// drop-down list. The lists are set up as their two users set them up: the
// profile manager's list of profiles and the macro page's list of events.

#include "widgets/reportlist.h"

#include "gui/scripted.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace tesmarin::widgets;
using tesmarin::ui::test::waitUntil;

namespace {

using Changes = std::vector<std::pair<int, bool>>;

// Each emission of checkChanged becomes a (row, ticked) pair, in the order the signals came.
Changes changesOf(const QSignalSpy& spy)
{
    Changes out;
    for (const auto& args : spy)
        out.emplace_back(args.at(0).toInt(), args.at(1).toBool());
    return out;
}

// The profile list: a check box column and two texts, nothing editable.
std::unique_ptr<CReportList> profileList(int rows)
{
    auto list = std::make_unique<CReportList>();
    const ReportColumn columns[] = {
        {QStringLiteral("Active"), 60}, {QStringLiteral("Name"), 120}, {QStringLiteral("Folder"), 230}};
    list->setColumns(columns);
    // Single mode: ticking one row clears any other tick.
    list->setCheckBoxes(CheckBoxes::Single);
    for (int r = 0; r < rows; ++r)
        list->appendRow({QString(), QStringLiteral("p%1").arg(r), QStringLiteral("/f/")});
    list->resize(420, 200);
    // Shown so that geometry, mouse hits and grabbed pictures are real.
    list->show();
    return list;
}

// The macro page's events: delay (typed, 0..65535), key (typed, one of a few
// names), action (Down or Up from a drop-down list).
std::unique_ptr<CReportList> eventList()
{
    auto list = std::make_unique<CReportList>();
    const ReportColumn columns[] = {
        {QStringLiteral("Delay"), 80}, {QStringLiteral("Key"), 120}, {QStringLiteral("Action"), 90}};
    list->setColumns(columns);
    // The first two columns are typed into through a line edit; the third offers Down and Up in a
    // drop-down list.
    list->setColumnEditor(0, CellEditor::Text);
    list->setColumnEditor(1, CellEditor::Text);
    list->setColumnEditor(2, CellEditor::DropDown, {QStringLiteral("Down"), QStringLiteral("Up")});
    list->appendRow({QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("Down")});
    list->appendRow({QStringLiteral("20"), QStringLiteral("A"), QStringLiteral("Up")});
    // The check receives row, column and typed text and answers accept, refuse, or correct with
    // the value to store instead.
    list->setCellCheck([](int, int column, const QString& typed) {
        if (column == 0) {
            bool ok = false;
            // The text is trimmed and parsed as an integer; a failed parse (letters, empty text)
            // or a negative number is refused.
            const qlonglong delay = typed.trimmed().toLongLong(&ok);
            if (!ok || delay < 0)
                return CellVerdict::refuse();
            if (delay > 65535)
                return CellVerdict::correct(QStringLiteral("65535"));
            // Accepted only when typed in its plain form; "007" parses to 7, QString::number gives
            // "7", which differs from "007", so "7" is stored.
            return QString::number(delay) == typed ? CellVerdict::accept()
                                                   : CellVerdict::correct(QString::number(delay));
        }
        if (column == 1) {
            const QStringList keys{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Shift")};
            // Matched without regard to case; the listed spelling is accepted as it is, any other
            // case is corrected to it, e.g. "shift" to "Shift".
            for (const QString& k : keys)
                if (k.compare(typed, Qt::CaseInsensitive) == 0)
                    return k == typed ? CellVerdict::accept() : CellVerdict::correct(k);
            return CellVerdict::refuse();
        }
        // The drop-down column, and any other, accepts everything, since its list only offers
        // valid values.
        return CellVerdict::accept();
    });
    list->resize(320, 160);
    list->show();
    return list;
}

// Builds the same view-item option the list draws row 0's cell with, then asks the style where it
// puts the check indicator, so clicks land on the box whatever the style's sizes.
QPoint checkBoxCentre(CReportList& list, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = list.visualItemRect(list.item(row, 0));
    // Without this flag the style gives no rectangle for the indicator.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list).center();
}

TEST(ReportList, ColumnsHavePlainHeadersAndTheirWidths)
{
    auto list = profileList(3);
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerText(1), QStringLiteral("Name"));
    EXPECT_EQ(list->columnWidth(0), 60);
    EXPECT_EQ(list->columnWidth(2), 230);
    // With unclickable sections, the header click below can neither sort nor select.
    EXPECT_FALSE(list->horizontalHeader()->sectionsClickable());
    EXPECT_FALSE(list->verticalHeader()->isVisible());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(list->showGrid());
    list->setHeaderText(1, QStringLiteral("名称"));
    EXPECT_EQ(list->headerText(1), QStringLiteral("名称"));
    // A click on a header neither sorts nor selects.
    list->appendRow({QString(), QStringLiteral("a"), QStringLiteral("/f/")});
    QHeaderView* header = list->horizontalHeader();
    // Clicks 10 pixels into column 1's header, halfway down.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    // Rows keep their order: p0 stays first and the appended "a" stays at row 3.
    EXPECT_EQ(list->cellText(0, 1), QStringLiteral("p0"));
    EXPECT_EQ(list->cellText(3, 1), QStringLiteral("a"));
    EXPECT_EQ(list->selectedRow(), -1);
    // New columns drop the rows.
    const ReportColumn one[] = {{QStringLiteral("Only"), 50}};
    // Setting new columns discards every row.
    list->setColumns(one);
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(list->columnCount(), 1);
}

TEST(ReportList, SingleCheckKeepsOneTickAndReportsEveryChange)
{
    struct Case
    {
        const char* name;
        CheckBoxes mode;
        std::vector<std::pair<int, bool>> ticks; // row and tick, one after the other
        std::vector<bool> finalTicks;
        Changes reported;
    };
    const Case cases[] = {
        {"single: the second tick clears the first",
         CheckBoxes::Single,
         {{1, true}, {2, true}},
         {false, false, true},
         {{1, true}, {1, false}, {2, true}}},
        {"single: ticking the ticked row again reports nothing",
         CheckBoxes::Single,
         {{0, true}, {0, true}},
         {true, false, false},
         {{0, true}}},
        {"single: clearing the tick leaves none",
         CheckBoxes::Single,
         {{2, true}, {2, false}},
         {false, false, false},
         {{2, true}, {2, false}}},
        {"multiple: ticks stay",
         CheckBoxes::Multiple,
         {{0, true}, {2, true}},
         {true, false, true},
         {{0, true}, {2, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = profileList(3);
        list->setCheckBoxes(c.mode);
        QSignalSpy spy(list.get(), &CReportList::checkChanged);
        // Ticks set by code report through checkChanged just as the user's do.
        for (const auto& [row, tick] : c.ticks)
            list->setChecked(row, tick);
        std::vector<bool> ticks;
        for (int r = 0; r < 3; ++r)
            ticks.push_back(list->isChecked(r));
        EXPECT_EQ(ticks, c.finalTicks);
        EXPECT_EQ(changesOf(spy), c.reported);
        // The expected firstChecked is the index of the first true, or -1 for none, e.g. {false,
        // false, true} gives 2.
        const auto first = std::find(c.finalTicks.begin(), c.finalTicks.end(), true);
        EXPECT_EQ(list->firstChecked(), first == c.finalTicks.end() ? -1 : int(first - c.finalTicks.begin()));
    }
}

TEST(ReportList, TheUserTicksWithTheMouseAndTheSpaceKey)
{
    auto list = profileList(3);
    list->setChecked(1, true);
    QSignalSpy spy(list.get(), &CReportList::checkChanged);
    // In single mode, row 1's tick is cleared and reported before row 0's tick is.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkBoxCentre(*list, 0));
    EXPECT_TRUE(list->isChecked(0));
    EXPECT_FALSE(list->isChecked(1));
    EXPECT_EQ(list->item(1, 0)->checkState(), Qt::Unchecked); // the box shows it too
    EXPECT_EQ(changesOf(spy), (Changes{{1, false}, {0, true}}));
    spy.clear();
    list->setCurrentCell(2, 0);
    // Space toggles the current row's box: row 0 is cleared, then row 2 ticked.
    QTest::keyClick(list->viewport(), Qt::Key_Space);
    EXPECT_EQ(list->firstChecked(), 2);
    EXPECT_EQ(changesOf(spy), (Changes{{0, false}, {2, true}}));
    // The texts of a row never open an editor in a list without editors.
    EXPECT_FALSE(list->editCell(2, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2, 1)).center());
    EXPECT_FALSE(list->isEditing());
}

// The boxes show on the dark list: an empty box by its light edge, a ticked
// one in the accent colour.
TEST(ReportList, CheckBoxesAreVisibleOnTheDarkList)
{
    auto list = profileList(2);
    list->setChecked(1, true);
    // One picture of the viewport, grabbed after the tick, serves both rows.
    const QImage picture = list->viewport()->grab().toImage();
    const auto countIn = [&](int row, const std::function<bool(QColor)>& wanted) {
        // A 15 x 15 square around the box centre, seven pixels each way.
        const QRect box(checkBoxCentre(*list, row) - QPoint(7, 7), QSize(15, 15));
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += wanted(picture.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    // Light is lightness above 110; accent is strongly blue with little red.
    const auto light = [](QColor c) { return c.lightness() > 110; };
    const auto accent = [](QColor c) { return c.blue() > 180 && c.red() < 110; };
    EXPECT_GT(countIn(0, light), 10);
    EXPECT_EQ(countIn(0, accent), 0);
    EXPECT_GT(countIn(1, accent), 40);
}

TEST(ReportList, RowsAreAddedRemovedAndSelected)
{
    auto list = profileList(3);
    EXPECT_EQ(list->selectedRow(), -1);
    list->selectOnly(2);
    EXPECT_EQ(list->selectedRow(), 2);
    // insertRowAt returns the new row's index; a short row is filled up with empty texts.
    EXPECT_EQ(list->insertRowAt(1, {QString(), QStringLiteral("new")}), 1);
    EXPECT_EQ(list->rowTexts(1), (QStringList{QString(), QStringLiteral("new"), QString()}));
    EXPECT_FALSE(list->isChecked(1));
    // The selected row was 2 and is now 3 after the insertion above it.
    EXPECT_EQ(list->selectedRow(), 3); // the selection moves with its row
    list->setChecked(3, true);
    // Removing the only ticked row leaves none ticked.
    list->removeRowAt(3);
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->firstChecked(), -1);
    // Rows out of range, above or below, are ignored.
    list->removeRowAt(7); // out of range: nothing
    list->removeRowAt(-1);
    EXPECT_EQ(list->rowCount(), 3);
    list->selectOnly(-1);
    EXPECT_EQ(list->selectedRow(), -1);
    // An out-of-range cell reads as empty text.
    EXPECT_EQ(list->cellText(9, 0), QString());
    list->setChecked(9, true); // out of range: nothing
    EXPECT_EQ(list->firstChecked(), -1);
}

TEST(ReportList, GreyCellsAreDrawnGrey)
{
    auto list = eventList();
    list->setCellGrey(1, 2, true);
    EXPECT_TRUE(list->isCellGrey(1, 2));
    EXPECT_FALSE(list->isCellGrey(1, 1));
    EXPECT_EQ(list->item(1, 2)->background().color(), CReportList::kGreyBackground);
    EXPECT_EQ(list->item(1, 2)->foreground().color(), CReportList::kGreyText);
    list->setCellGrey(1, 2, false);
    EXPECT_FALSE(list->isCellGrey(1, 2));
    // Clearing grey removes the brush altogether rather than painting another colour.
    EXPECT_EQ(list->item(1, 2)->background().style(), Qt::NoBrush);
}

// Types into the open line edit and ends the edit with Enter.
void typeIntoCell(CReportList& list, int row, int column, const QString& typed)
{
    // An ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(list.editCell(row, column));
    auto* line = qobject_cast<QLineEdit*>(list.cellEditorWidget());
    ASSERT_NE(line, nullptr);
    // The editor starts with the cell's text, so it is selected and deleted before typing.
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, typed);
    QTest::keyClick(line, Qt::Key_Return);
}

TEST(ReportList, TheCellCheckAcceptsRefusesOrCorrectsWhatIsTyped)
{
    struct Case
    {
        int column;
        const char* typed;
        const char* stored; // the cell afterwards
        bool refused;
    };
    // Row 0 starts as "10", "A", "Down"; a refusal leaves that text in place.
    const Case cases[] = {
        {0, "25", "25", false},       {0, "007", "7", false}, {0, "99999", "65535", false},
        {0, "abc", "10", true},       {0, "-4", "10", true},  {0, "", "10", true},
        {1, "shift", "Shift", false}, {1, "B", "B", false},   {1, "Hyper", "A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in column " + std::to_string(c.column));
        auto list = eventList();
        QSignalSpy edited(list.get(), &CReportList::cellEdited);
        QSignalSpy refused(list.get(), &CReportList::editRefused);
        typeIntoCell(*list, 0, c.column, QString::fromUtf8(c.typed));
        // Exactly one of the two signals must arrive for the edit.
        EXPECT_TRUE(waitUntil([&] { return edited.count() + refused.count() == 1; }));
        EXPECT_FALSE(list->isEditing());
        EXPECT_EQ(list->cellText(0, c.column), QString::fromUtf8(c.stored));
        // Row 1 ("20", "A") is never touched.
        EXPECT_EQ(list->cellText(1, c.column), c.column == 0 ? QStringLiteral("20") : QStringLiteral("A"));
        if (c.refused) {
            ASSERT_EQ(refused.count(), 1);
            // The refusal's third argument is the text as it was typed.
            EXPECT_EQ(refused.front().at(2).toString(), QString::fromUtf8(c.typed));
        } else {
            ASSERT_EQ(edited.count(), 1);
            EXPECT_EQ(edited.front().at(0).toInt(), 0);
            EXPECT_EQ(edited.front().at(1).toInt(), c.column);
            EXPECT_EQ(edited.front().at(2).toString(), QString::fromUtf8(c.stored));
        }
    }
}

TEST(ReportList, EscapeEndsAnEditWithoutAValue)
{
    auto list = eventList();
    QSignalSpy edited(list.get(), &CReportList::cellEdited);
    QSignalSpy refused(list.get(), &CReportList::editRefused);
    ASSERT_TRUE(list->editCell(1, 0));
    QLineEdit* line = qobject_cast<QLineEdit*>(list->cellEditorWidget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("20")); // the editor starts from the cell
    QTest::keyClicks(line, QStringLiteral("abc"));
    QTest::keyClick(line, Qt::Key_Escape);
    // Lets the editor's closing finish before the state is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(list->cellText(1, 0), QStringLiteral("20"));
    EXPECT_EQ(edited.count() + refused.count(), 0);
}

TEST(ReportList, DropDownCellsOfferTheirChoicesAndCellsMayHaveTheirOwnEditor)
{
    auto list = eventList();
    QSignalSpy edited(list.get(), &CReportList::cellEdited);
    ASSERT_TRUE(list->editCell(0, 2));
    auto* combo = qobject_cast<QComboBox*>(list->cellEditorWidget());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Down"));
    combo->setCurrentIndex(1);
    // Emitted by hand because setCurrentIndex alone does not emit activated, which stands for a
    // choice the user made.
    emit combo->activated(1); // the user's choice in the open list
    EXPECT_TRUE(waitUntil([&] { return edited.count() == 1; }));
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(list->cellText(0, 2), QStringLiteral("Up"));

    // One cell of a text column with a drop-down list of its own, one with none.
    list->setCellEditor(1, 1, CellEditor::DropDown, {QStringLiteral("A"), QStringLiteral("Shift")});
    list->setCellEditor(1, 0, CellEditor::None);
    EXPECT_EQ(list->cellEditor(1, 1), CellEditor::DropDown);
    EXPECT_EQ(list->cellEditor(0, 1), CellEditor::Text);
    EXPECT_FALSE(list->editCell(1, 0));
    ASSERT_TRUE(list->editCell(1, 1));
    EXPECT_NE(qobject_cast<QComboBox*>(list->cellEditorWidget()), nullptr);
    // A row added later takes the column's editor.
    const int row = list->appendRow({QStringLiteral("0"), QStringLiteral("B"), QStringLiteral("Down")});
    EXPECT_EQ(list->cellEditor(row, 2), CellEditor::DropDown);
    EXPECT_EQ(list->cellChoices(row, 2), (QStringList{QStringLiteral("Down"), QStringLiteral("Up")}));
}

TEST(ReportList, TheUserOpensAnEditorWithADoubleClickOrF2)
{
    auto list = eventList();
    const QPoint cell = list->visualItemRect(list->item(1, 0)).center();
    // The click makes the cell current; the double-click then opens its line edit.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_TRUE(list->isEditing());
    EXPECT_NE(qobject_cast<QLineEdit*>(list->cellEditorWidget()), nullptr);
    QTest::keyClick(list->cellEditorWidget(), Qt::Key_Escape);
    EXPECT_FALSE(list->isEditing());
    list->setCurrentCell(0, 2);
    // F2 opens the editor of the current cell (0, 2), which is its drop-down list.
    QTest::keyClick(list.get(), Qt::Key_F2);
    EXPECT_NE(qobject_cast<QComboBox*>(list->cellEditorWidget()), nullptr);
    // A value for a cell outside the rows is not stored anywhere.
    EXPECT_FALSE(list->commitTyped(5, 0, QStringLiteral("1")));
    EXPECT_FALSE(list->commitTyped(0, 7, QStringLiteral("1")));
}

} // namespace
