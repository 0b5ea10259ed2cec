/*
 * Checks the contract between ThemedSlider and its owner: setNumber shows a value silently, while
 * a drag by the user reports through moved. Wheel events are left to the page around it.
 */
#include "ui/themed_slider.h"
#include "ui_test.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace quillon;

TEST(ThemedSlider, ShowsModelValuesWithoutReportingThem)
{
    ThemedSlider slider(-12, 12, 0);
    QSignalSpy moved(&slider, &ThemedSlider::moved);
    for (double db : { -12.0, -0.4, 0.0, 3.3, 12.0 }) {
        slider.setNumber(db);
        EXPECT_NEAR(slider.number(), db, 0.005) << db;
    }
    slider.setNumber(40); // out of range: shown at the end
    EXPECT_EQ(slider.number(), 12);
    EXPECT_EQ(moved.count(), 0);
}

TEST(ThemedSlider, ReportsEveryValueOfADragInItsSteps)
{
    ThemedSlider slider(10, 300, 5);
    slider.resize(300, slider.height());
    slider.show();
    QSignalSpy moved(&slider, &ThemedSlider::moved);
    const int y = slider.height() / 2;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.positionOf(100), y));
    // Moves pixel by pixel, and on past the right edge. The range of 290 spans about 300 pixels,
    // so several moves fall on each step of 5 and must not be reported again.
    for (int x = slider.positionOf(100); x <= slider.width() + 20; ++x)
        QTest::mouseMove(&slider, QPoint(x, y));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() + 20, y));
    ASSERT_GT(moved.count(), 0);
    // Below the minimum of 10, so the first report always counts as an increase.
    double last = 0;
    for (const auto& arguments : moved) {
        const double value = arguments.at(0).toDouble();
        EXPECT_EQ(std::fmod(value, 5), 0) << value;
        EXPECT_GT(value, last) << "each step once, in order";
        last = value;
    }
    EXPECT_EQ(last, 300) << "past the end is the end";
}

TEST(ThemedSlider, TheWheelScrollsThePageInstead)
{
    ThemedSlider slider(0, 2, 0);
    // In the middle of the range, so a wheel step in either direction would show.
    slider.setNumber(1);
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&slider, &wheel);
    // Qt offers a wheel event that a widget ignores to its parent, which is how the page gets to
    // scroll.
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(slider.number(), 1);
}
