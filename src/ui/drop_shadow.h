#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quillon {

// The soft shadow that a raised rounded rectangle casts: the shape, blurred with a Gaussian whose
// standard deviation is the blur radius (as the glows of the backdrop), in a colour whose alpha
// is the opacity, moved by an offset. A widget draws only inside itself, so the parent draws its
// child's shadow before the child paints (or a CastShadow beside it does).
class DropShadow {
public:
    static void draw(QPainter& painter, const QRectF& shape, qreal cornerRadius, int blurRadius,
                     const QColor& color, const QPointF& offset);
    // How far the shadow reaches beyond the shape on every side, before the offset.
    static qreal reach(int blurRadius);

private:
    // The blurred shape as alpha on white, at a quarter of the size; made once per size.
    static const QImage& mask(const QSize& size, qreal cornerRadius, int blurRadius);
    // The whole shadow in its colour at the device's pixels, shape and reach; kept for the last
    // few looks, so that a repaint only copies it.
    static const QImage& picture(const QSize& size, qreal cornerRadius, int blurRadius, const QColor& color,
                                 qreal ratio);
};

} // namespace quillon
