/*
 * Tests CPictureSlider, which shows one picture per position and takes its size from the first
 * picture. It maps x positions across a channel between insets to positions and reports the moved
 * signal for keys, mouse presses, drags, releases and wheel steps, but not for setPosition.
 * SliderFixture gives it positions 0 to 4, a page step of 10 and five coloured level pictures, and
 * it records each moved report with a QSignalSpy.
 */
#include "widgets/pictureslider.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tesmarin::widgets;

namespace {

// Five level pictures of 150 x 24, each its own colour.
std::vector<QPixmap> levelPictures()
{
    std::vector<QPixmap> pictures;
    for (int level = 0; level < 5; ++level) {
        QPixmap p(150, 24);
        // Level 3 gets colour (120, 10, 80), which the position test samples.
        p.fill(QColor(level * 40, 10, 200 - level * 40));
        pictures.push_back(p);
    }
    return pictures;
}

struct SliderFixture
{
    SliderFixture()
    {
        slider.setMaximum(4);
        // A page step of 10 is wider than the 0-to-4 range, so PageUp and PageDown land on the
        // ends.
        slider.setPageStep(10);
        slider.setPictures(levelPictures());
    }
    std::vector<int> reported() const
    {
        std::vector<int> out;
        for (const auto& call : spy)
            out.push_back(call.at(0).toInt());
        return out;
    }
    void wheel(int angle)
    {
        const QPointF at(20, 12);
        // The vertical angle delta carries the wheel amount, where 120 is one step.
        QWheelEvent event(at, slider.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&slider, &event);
    }

    CPictureSlider slider;
    QSignalSpy spy{&slider, &CPictureSlider::moved};
};

TEST(PictureSlider, TakesTheSizeOfTheFirstPictureAndShowsThePictureOfItsPosition)
{
    SliderFixture f;
    EXPECT_EQ(f.slider.size(), QSize(150, 24));
    f.slider.setPosition(3);
    EXPECT_EQ(f.slider.grab().toImage().pixelColor(75, 12), QColor(120, 10, 80));
    f.slider.setPosition(9); // kept in range, not reported
    EXPECT_EQ(f.slider.position(), 4);
    f.slider.setPosition(-2);
    EXPECT_EQ(f.slider.position(), 0);
    EXPECT_TRUE(f.reported().empty());
}

TEST(PictureSlider, ThePositionsSpreadOverTheChannelBetweenTheInsets)
{
    SliderFixture f;
    // Up to x 25 gives position 0 and from x 139 on gives 4, so both insets clamp to the ends; the
    // loop below checks that xOfPosition maps back to its own position.
    const std::pair<int, int> cases[] = {{0, 0},  {10, 0},  {25, 0},  {29, 1},  {45, 1},
                                         {75, 2}, {120, 3}, {139, 4}, {140, 4}, {149, 4}};
    for (const auto& [x, position] : cases)
        EXPECT_EQ(f.slider.positionAt(x), position) << x;
    for (int p = 0; p <= 4; ++p)
        EXPECT_EQ(f.slider.positionAt(f.slider.xOfPosition(p)), p);
}

TEST(PictureSlider, KeysMoveByOneByAPageAndToTheEnds)
{
    SliderFixture f;
    f.slider.setPosition(2);
    const std::pair<Qt::Key, int> cases[] = {
        {Qt::Key_Left, 1}, {Qt::Key_Up, 0},   {Qt::Key_Up, 0},   {Qt::Key_Right, 1},    {Qt::Key_Down, 2},
        {Qt::Key_End, 4},  {Qt::Key_Down, 4}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, 4}, {Qt::Key_PageUp, 0},
    };
    std::vector<int> expected;
    for (const auto& [key, position] : cases) {
        QTest::keyClick(&f.slider, key);
        EXPECT_EQ(f.slider.position(), position) << key;
        expected.push_back(position);
    }
    // Every key reports, also where the position stays (at an end).
    EXPECT_EQ(f.reported(), expected);
    // A key that does not navigate adds no report.
    QTest::keyClick(&f.slider, Qt::Key_A);
    EXPECT_EQ(f.reported().size(), expected.size());
}

TEST(PictureSlider, PressDragAndReleaseEachReport)
{
    SliderFixture f;
    const int y = 12;
    QTest::mousePress(&f.slider, Qt::LeftButton, {}, QPoint(f.slider.xOfPosition(3), y));
    for (int p : {2, 1, 1, 0}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(f.slider.xOfPosition(p), y),
                         f.slider.mapToGlobal(QPointF(f.slider.xOfPosition(p), y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.slider, &move);
    }
    // The release at x -40 clamps to position 0 and still reports, giving 3 for the press, then 2,
    // 1, 1 and 0 for the moves, then 0 for the release; a repeated position is reported again.
    QTest::mouseRelease(&f.slider, Qt::LeftButton, {}, QPoint(-40, y)); // released left of the channel
    EXPECT_EQ(f.reported(), (std::vector<int>{3, 2, 1, 1, 0, 0}));

    // A move without a pressed button reports nothing; a right click neither.
    QMouseEvent hover(QEvent::MouseMove, QPointF(100, y), f.slider.mapToGlobal(QPointF(100, y)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.slider, &hover);
    QTest::mouseClick(&f.slider, Qt::RightButton, {}, QPoint(100, y));
    EXPECT_EQ(f.reported().size(), 6u);
}

TEST(PictureSlider, EachWheelStepMovesOnePositionAwayFromTheUserLower)
{
    SliderFixture f;
    f.slider.setPosition(2);
    // A positive angle, away from the user, lowers the position; a negative angle raises it.
    f.wheel(120); // away from the user
    EXPECT_EQ(f.slider.position(), 1);
    f.wheel(-240); // two steps towards the user
    EXPECT_EQ(f.slider.position(), 3);
    // Half steps add up: this -60 moves nothing, the next -60 completes a step to 4, and the -120
    // past the end stays at 4 but still reports.
    f.wheel(-60); // half a step: nothing yet
    EXPECT_EQ(f.reported(), (std::vector<int>{1, 2, 3}));
    f.wheel(-60);
    f.wheel(-120); // past the end: stays at 4, still reported
    EXPECT_EQ(f.reported(), (std::vector<int>{1, 2, 3, 4, 4}));
}

} // namespace
