/*
 * Checks how little a pulsing symbol paints. The symbol animates in a layer that counts its frames
 * and underlays, the backdrop counts its renders, and paint logs catch repaints of the widgets
 * around the layer. Each test waits until the window is exposed and the symbol animates, notes the
 * counters, lets real time pass and compares.
 */
#include "paint_log.h"
#include "ui/aurora_backdrop.h"
#include "ui/card.h"
#include "ui/opaque_layer.h"
#include "ui/pulsing_symbol.h"
#include "ui/theme.h"

#include <QPaintEvent>
#include <QTest>

#include <gmock/gmock.h>

#include <functional>
#include <vector>

using namespace quillon;

using test::PaintLog;

TEST(PulsingSymbol, AFrameRepaintsTheSymbolAloneOverTheCachedBackdrop)
{
    AuroraBackdrop backdrop;
    backdrop.resize(600, 400);
    auto* card = new Card(28, &backdrop);
    card->setGeometry(40, 40, 400, 200);
    auto* symbol = new PulsingSymbol("iphone.gen3.radiowaves.left.and.right", 84, 40, [] { return QColor(0, 0, 255, 36); },
                                     [] { return QColor(Qt::blue); }, card->content());
    symbol->move(100, 20);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    ASSERT_TRUE(symbol->animating());
    QTest::qWait(50); // the first paint of everything is done
    const int renders = backdrop.renders();

    const int underlays = symbol->layer()->underlays();

    const int frames = symbol->layer()->frames();
    // Attached only after the first paints, so whatever they record is caused by the animation.
    PaintLog symbolPaints(symbol);
    PaintLog cardPaints(card);
    PaintLog backdropPaints(&backdrop);
    // Waits for five frames rather than a fixed time: empty logs would prove nothing if no frame
    // had been painted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return symbol->layer()->frames() >= frames + 5; }, 10'000));

    EXPECT_EQ(symbol->layer()->geometry(), symbol->symbolRect());
    EXPECT_LT(symbol->symbolRect().width(), symbol->width()) << "less than the disc";
    EXPECT_TRUE(symbolPaints.regions.empty()) << "the disc is not repainted";
    EXPECT_TRUE(cardPaints.regions.empty()) << "nor the card";
    EXPECT_TRUE(backdropPaints.regions.empty()) << "nor the page under it";
    EXPECT_EQ(symbol->layer()->underlays(), underlays) << "what lies beneath is kept";
    EXPECT_EQ(backdrop.renders(), renders) << "the backdrop is copied, not drawn again";

    backdrop.resize(700, 400);
    QTest::qWait(50);
    EXPECT_EQ(backdrop.renders(), renders + 1) << "a new size draws it again";
    Theme::setAppearance(Appearance::dark);
    QTest::qWait(50);
    EXPECT_EQ(backdrop.renders(), renders + 2) << "so does the other appearance";
    // The appearance is set on Theme itself, not on this window, so it is put back for the tests
    // that follow.
    Theme::setAppearance(Appearance::light);
}

TEST(PulsingSymbol, FramesFollowTheFadeNotAFixedRate)
{
    QWidget window;
    window.resize(200, 200);
    auto* symbol = new PulsingSymbol("iphone.gen3.radiowaves.left.and.right", 84, 40, [] { return QColor(0, 0, 255, 36); },
                                     [] { return QColor(Qt::blue); }, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(symbol->animating());
    const int frames = symbol->layer()->frames();
    // Two pulses: 16 steps of the fade each. A late timer only leaves steps out; an even 30
    // frames a second would paint 96 times.
    QTest::qWait(3200);
    // At most 34 frames: 32 fade steps and two to spare. The lower bound is loose because late
    // timers may skip many steps.
    EXPECT_LE(symbol->layer()->frames() - frames, 2 * 16 + 2);
    EXPECT_GE(symbol->layer()->frames() - frames, 2) << "it still moves";
}
