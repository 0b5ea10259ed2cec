/*
 * Tests a gesture that signals held at a left press and at each move during it, and ended once
 * when the hold is over. A hold may end with the release or be taken away, for instance when the
 * widget is hidden, disabled or destroyed.
 */
#include "ui/hold_gesture.h"
#include "ui_test.h"

#include <QTest>

using namespace quillon;

namespace {

struct Counts {
    int held = 0;
    int ended = 0;
};

// The counts live on the heap and are freed when the gesture is destroyed, so the returned pointer
// must not be used after the gesture's widget is gone.
Counts* count(HoldGesture* gesture)
{
    auto* counts = new Counts;
    QObject::connect(gesture, &HoldGesture::held, [counts] { ++counts->held; });
    QObject::connect(gesture, &HoldGesture::ended, [counts] { ++counts->ended; });
    QObject::connect(gesture, &QObject::destroyed, [counts] { delete counts; });
    return counts;
}

} // namespace

TEST(HoldGesture, HeldAtThePressAndEveryMoveEndedOnceAtTheRelease)
{
    QWidget target;
    target.resize(100, 30);
    target.show();
    auto* gesture = new HoldGesture(&target);
    Counts* counts = count(gesture);

    QTest::mouseMove(&target, QPoint(5, 5)); // hovering holds nothing
    QTest::mouseClick(&target, Qt::RightButton);
    EXPECT_EQ(counts->held, 0);
    EXPECT_EQ(counts->ended, 0);

    QTest::mousePress(&target, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&target, QPoint(12, 10));
    QTest::mouseMove(&target, QPoint(14, 11));
    EXPECT_TRUE(gesture->holding());
    // One for the press and one for each of the two moves: 1 + 2 = 3.
    EXPECT_EQ(counts->held, 3);
    QTest::mouseRelease(&target, Qt::LeftButton, {}, QPoint(14, 11));
    EXPECT_EQ(counts->ended, 1);
    EXPECT_FALSE(gesture->holding());

    // Without a hold, nothing ends.
    target.hide();
    EXPECT_EQ(counts->ended, 1);
}

TEST(HoldGesture, AHoldTakenAwayEnds)
{
    // Each entry takes the owning pointer by reference, because one of them destroys the widget in
    // the middle of the hold.
    const std::function<void(std::unique_ptr<QWidget>&)> takeAways[] = {
        [](auto& target) { target->hide(); },
        [](auto& target) {
            QEvent deactivate(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(target.get(), &deactivate);
        },
        [](auto& target) { target->setEnabled(false); },
        [](auto& target) { target.reset(); },
        [](auto& target) {
            QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
            QCoreApplication::sendEvent(target.get(), &out);
        },
        [](auto& target) { // the release went to another client: the next move has no button
            QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target.get(), &move);
        },
    };
    for (size_t i = 0; i < std::size(takeAways); ++i) {
        SCOPED_TRACE(i);
        auto target = std::make_unique<QWidget>();
        target->show();
        auto* gesture = new HoldGesture(target.get());
        int ended = 0;
        QObject::connect(gesture, &HoldGesture::ended, [&ended] { ++ended; });
        QTest::mousePress(target.get(), Qt::LeftButton);
        takeAways[i](target);
        EXPECT_EQ(ended, 1);
        // The entry that destroys the widget leaves target null. For the others the late release
        // must not signal ended a second time.
        if (target)
            QTest::mouseRelease(target.get(), Qt::LeftButton);
        EXPECT_EQ(ended, 1) << "ended once";
    }
}
