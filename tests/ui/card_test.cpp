/*
 * Checks that a Card repainted in part gives the same pixels there as when painted whole.
 */
#include "ui/card.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace quillon;

TEST(Card, ARepaintInsideItLooksAsItsWholePaint)
{
    Card card(28);
    card.resize(300, 160);
    QImage whole(card.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::darkCyan);
    card.render(&whole);
    // The first area keeps clear of the edges; the others start 2 pixels from the top or the left.
    const QRect inside[] = { { 40, 40, 60, 50 }, { 17, 2, 200, 20 }, { 2, 17, 40, 120 } };
    for (const QRect& area : inside) {
        SCOPED_TRACE(area.x());
        QImage part(card.size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::darkCyan);
        card.render(&part, area.topLeft(), QRegion(area)); // the region lands at the offset
        EXPECT_EQ(part.copy(area), whole.copy(area));
    }
}
