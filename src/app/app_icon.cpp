/*
 * Paints the icon in code, once per size, so that small sizes get their own strokes instead of a
 * shrunken picture.
 */
#include "app/app_icon.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace quillon {

namespace {

// In the SVG's 128-unit square: a rounded face and five bars of a level meter.
QPixmap drawn(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in the 128-unit square: at size 32 the factor is 0.25, so the
    // 8-unit pen is 2 pixels wide.
    painter.scale(size / 128.0, size / 128.0);
    QPainterPath face;
    face.addRoundedRect(QRectF(8, 8, 112, 112), 26, 26);
    painter.fillPath(face, Theme::blueVioletGradient());
    QPen bar(Qt::white, 8, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(bar);
    struct Bar {
        qreal x, top, bottom;
    };
    // The bars mirror around x = 64. Round caps add 4 units at each end, so the middle bar covers
    // 26 to 102.
    constexpr std::array bars { Bar { 34, 54, 74 }, Bar { 49, 42, 86 }, Bar { 64, 30, 98 }, Bar { 79, 42, 86 }, Bar { 94, 54, 74 } };
    for (const auto& b : bars)
        painter.drawLine(QPointF(b.x, b.top), QPointF(b.x, b.bottom));
    return pixmap;
}

} // namespace

QIcon appIcon()
{
    QIcon icon;
    for (const int size : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addPixmap(drawn(size));
    return icon;
}

} // namespace quillon
