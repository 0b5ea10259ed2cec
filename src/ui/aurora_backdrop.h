#pragma once

#include "ui/kept_picture.h"

#include <QImage>
#include <QWidget>

class QPainter;

namespace quillon {

// The window background behind the main window's pages: the background colour with three soft
// coloured glows. Each glow is a blurred disc rendered once into a cached image, and the whole
// backdrop is kept as a picture made again only for a new size or appearance, so that what
// moves in front of it repaints a copy of a few pixels rather than three scaled glows.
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

    // How many times the picture was made (tests).
    int renders() const { return m_picture.renders(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPicture(QPainter& painter);

    KeptPicture m_picture;
};

} // namespace quillon
