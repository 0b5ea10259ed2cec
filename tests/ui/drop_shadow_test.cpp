#include "ui/drop_shadow.h"
#include "ui_test.h"

#include <QImage>
#include <QPainter>

using namespace quillon;

TEST(DropShadow, SoftUnderTheShapeMovedByItsOffsetAndGoneBeyondItsReach)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF shape(100, 80, 200, 100);
    QColor color(Qt::green);
    color.setAlphaF(0.28f);
    {
        QPainter painter(&image);
        DropShadow::draw(painter, shape, 22, 18, color, QPointF(0, 8));
    }
    auto alphaAt = [&](double x, double y) { return qAlpha(image.pixel(int(x), int(y))) / 255.0; };

    // Under the middle of the shape the shadow is as dense as its colour; it is green.
    EXPECT_NEAR(alphaAt(200, 138), 0.28, 0.03);
    EXPECT_GT(qGreen(image.pixel(200, 138)), qRed(image.pixel(200, 138)));
    // It fades across the edge and is gone at its reach.
    EXPECT_GT(alphaAt(200, 188), alphaAt(200, 210));
    EXPECT_GT(alphaAt(200, 210), 0.0);
    const qreal reach = DropShadow::reach(18);
    EXPECT_EQ(alphaAt(200, 180 + 8 + reach + 2), 0.0);
    EXPECT_EQ(alphaAt(100 - reach - 2, 138), 0.0);
    // Moved down: more below the shape than above it.
    EXPECT_GT(alphaAt(200, 190), alphaAt(200, 70));
}
