/*
 * Checks that the animated symbol on a SymbolDisc repaints only its own opaque layer. A disc sits
 * on a card over a backdrop, paint logs are attached to all three, and the layer's frame counter
 * proves that the animation went on while the logs stayed empty.
 */
#include "paint_log.h"
#include "ui/aurora_backdrop.h"
#include "ui/card.h"
#include "ui/opaque_layer.h"
#include "ui/symbol_disc.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quillon;

using test::PaintLog;

TEST(SymbolDisc, ItsPartsLightUpInTurnWithoutRepaintingTheDiscOrThePage)
{
    AuroraBackdrop backdrop;
    backdrop.resize(400, 300);
    auto* card = new Card(16, &backdrop);
    card->setGeometry(30, 30, 300, 200);
    auto* disc = new SymbolDisc(54, [] { return QColor(255, 255, 255, 46); }, 24, card->content());
    disc->move(20, 20);
    disc->setSymbol("speaker.wave.3.fill", [] { return QColor(Qt::white); });
    disc->setLayered(true);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    ASSERT_TRUE(disc->animating());
    // Lets the first paints finish, since the logs are attached afterwards and must see only what
    // the animation causes.
    QTest::qWait(50);

    const auto* layer = disc->findChild<OpaqueLayer*>();
    ASSERT_NE(layer, nullptr);
    PaintLog discPaints(disc);
    PaintLog cardPaints(card);
    PaintLog backdropPaints(&backdrop);
    const int frames = layer->frames();
    // Counts from the frames already drawn. Two more show a running animation, and the wait ends
    // as soon as they arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return layer->frames() >= frames + 2; }, 10'000)) << "the lit part moves on";
    EXPECT_TRUE(discPaints.regions.empty());
    EXPECT_TRUE(cardPaints.regions.empty());
    EXPECT_TRUE(backdropPaints.regions.empty());

    // The same look set again, as each refresh of the header does, repaints nothing.
    disc->setSymbol("speaker.wave.3.fill", [] { return QColor(Qt::white); });
    disc->setLayered(true);
    QTest::qWait(50);
    EXPECT_TRUE(discPaints.regions.empty());
}
