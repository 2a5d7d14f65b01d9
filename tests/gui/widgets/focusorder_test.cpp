// Keyboard order of a window whose controls stand where a skin puts them, and
// what the image button tells keyboard and screen-reader users.

#include "widgets/darklook.h"
#include "widgets/focusorder.h"
#include "widgets/imagebutton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tesmarin::widgets;

namespace {

// A window whose buttons were made in an order unlike their places.
class PlacedWindow : public ::testing::Test
{
protected:
    CImageButton* add(const char* name, QRect place)
    {
        CImageButton* b = makeControlButton(&m_window, 0);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(place);
        return b;
    }
    QStringList names(const QList<QWidget*>& widgets) const
    {
        QStringList out;
        for (const QWidget* w : widgets)
            out << w->objectName();
        return out;
    }
    QWidget m_window;
};

TEST_F(PlacedWindow, ReadingOrderGoesRowByRowFromTheLeftWhateverTheOrderOfMaking)
{
    m_window.resize(400, 300);
    add("row2-right", {200, 60, 40, 40});
    add("row1-right", {200, 10, 40, 40});
    add("row2-left", {10, 64, 40, 40}); // a few pixels lower: the same row
    add("row1-left", {10, 10, 40, 40});
    add("tall", {300, 12, 40, 90}); // starts in row 1
    add("row3", {100, 120, 40, 20});
    auto* disabled = add("disabled", {50, 200, 40, 20});
    disabled->setEnabled(false); // ordered all the same: it may be enabled later
    auto* combo = new QComboBox(&m_window);
    combo->setObjectName(QStringLiteral("combo"));
    combo->setEditable(true); // its line edit is the combo's own part
    combo->setGeometry(60, 12, 100, 30);
    auto* label = new QWidget(&m_window); // takes no focus
    label->setGeometry(0, 0, 10, 10);

    EXPECT_EQ(names(controlsInReadingOrder(&m_window)),
              QStringList({"row1-left", "combo", "row1-right", "tall", "row2-left", "row2-right", "row3",
                           "disabled"}));

    orderTabsByLayout(&m_window);
    m_window.show();
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    m_window.findChild<QWidget*>(QStringLiteral("row1-left"))->setFocus(Qt::TabFocusReason);
    QStringList tabbed;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        tabbed << (f->parentWidget() == combo ? combo->objectName() : f->objectName());
    }
    // The disabled button is passed over.
    EXPECT_EQ(tabbed,
              QStringList({"combo", "row1-right", "tall", "row2-left", "row2-right", "row3", "row1-left"}));
}

struct NearestCase
{
    const char* name;
    Direction direction;
    int expected; // index into the candidates, -1 none
};

TEST(NearestInDirection, TakesTheNearestAheadWeighingTheDistanceAcrossDouble)
{
    // Keys of 40 x 40 around one at (100, 100).
    const QRect from(100, 100, 40, 40);
    const QList<QRect> candidates = {
        {150, 100, 40, 40}, // 0: right, same row
        {200, 100, 40, 40}, // 1: further right
        {50, 100, 40, 40},  // 2: left
        {110, 150, 40, 40}, // 3: below, a quarter to the right
        {60, 150, 40, 40},  // 4: below, further to the left
        {100, 40, 40, 40},  // 5: above
        {140, 55, 40, 40},  // 6: up and to the right: above, not to the right
    };
    const NearestCase cases[] = {
        {"right", Direction::Right, 0},
        {"left", Direction::Left, 2},
        {"down", Direction::Down, 3},
        {"up", Direction::Up, 5},
    };
    for (const NearestCase& c : cases)
        EXPECT_EQ(nearestInDirection(from, candidates, c.direction), c.expected) << c.name;
    EXPECT_EQ(nearestInDirection(from, {}, Direction::Up), -1);
    // Nothing lies to the left: the edge.
    EXPECT_EQ(nearestInDirection(from, {{150, 100, 40, 40}, {100, 160, 40, 40}}, Direction::Left), -1);
    // A candidate at the same centre is no step in any direction.
    for (Direction d : {Direction::Left, Direction::Right, Direction::Up, Direction::Down})
        EXPECT_EQ(nearestInDirection(from, {from}, d), -1);
}

TEST(ImageButtonAccess, NamedByItsOwnNameElseItsCaptionElseItsTooltip)
{
    QWidget window;
    CImageButton* b = makeControlButton(&window, 7);
    EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(b->focusPolicy() & Qt::ClickFocus); // a click leaves the focus where it is
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_TRUE(a->text(QAccessible::Name).isEmpty());
    b->setToolTip(QStringLiteral("Minimize"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Minimize"));
    b->setText(QStringLiteral("OK"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("OK"));
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Minimize"));
    b->setAccessibleName(QStringLiteral("Esc"));
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Esc"));

    // Its press action clicks it, unless it is disabled.
    QSignalSpy clicks(b, &QAbstractButton::clicked);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);
    b->setEnabled(false);
    EXPECT_TRUE(a->state().disabled);
    EXPECT_TRUE(a->actionInterface()->actionNames().isEmpty());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks.count(), 1);
}

TEST(ImageButtonAccess, TheSelectedLookOfAChoiceIsCheckedAndAMarkIsNot)
{
    QWidget window;
    CImageButton* b = makeControlButton(&window, 7);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    b->setSelected(true);
    EXPECT_FALSE(a->state().checkable);
    EXPECT_FALSE(a->state().checked);
    b->setSelectionMeaning(CImageButton::Selection::Choice);
    EXPECT_EQ(a->role(), QAccessible::RadioButton);
    EXPECT_TRUE(a->state().checkable);
    EXPECT_TRUE(a->state().checked);
    b->setSelected(false);
    EXPECT_FALSE(a->state().checked);
}

TEST(ImageButtonAccess, SpaceEnterAndReturnPressItAndAFocusRingShows)
{
    QWidget window;
    window.setPalette(darkPalette());
    window.resize(100, 60);
    CImageButton* b = makeControlButton(&window, 7);
    b->setGeometry(10, 10, 60, 30);
    QSignalSpy clicks(b, &QAbstractButton::clicked);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QColor accent(look::kAccent);
    const auto ringShown = [&] {
        const QImage face = b->grab().toImage();
        return face.pixelColor(1, face.height() / 2) == accent &&
               face.pixelColor(face.width() / 2, 1) == accent;
    };
    b->clearFocus(); // the window gave it the focus as it opened
    EXPECT_FALSE(ringShown());
    b->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringShown());

    QTest::keyClick(b, Qt::Key_Space);
    QTest::keyClick(b, Qt::Key_Return);
    QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks.count(), 3);
    // With a modifier Enter is someone else's shortcut.
    QTest::keyClick(b, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks.count(), 3);
    b->setEnabled(false);
    QTest::keyClick(b, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 3);
    EXPECT_FALSE(ringShown());
}

} // namespace
