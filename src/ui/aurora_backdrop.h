#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace quillon {

// The window background behind the main window's pages: the background colour with three soft
// coloured glows. Each glow is a blurred disc rendered once into a cached image.
class AuroraBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit AuroraBackdrop(QWidget* parent = nullptr);

    // A disc of `diameter` points in `color` (its alpha is the opacity), blurred with a Gaussian
    // whose standard deviation is `blurRadius`, fading to transparent. The image is rendered
    // at a quarter of the size (blur hides the difference); draw it over `glowExtent`.
    static QImage glow(int diameter, int blurRadius, const QColor& color);
    static qreal glowExtent(int diameter, int blurRadius);
    // A glow in a frame `frameWidth` wide and as high as `area` (so the disc is smaller in a
    // lower area), moved by `offset` from the area's centre, y downward.
    static void drawGlow(QPainter& painter, const QRectF& area, const QColor& color, int frameWidth,
                         int blurRadius, const QPointF& offset);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillon
