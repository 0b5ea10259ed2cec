#pragma once

#include <QPixmap>

#include <functional>

class QPainter;
class QWidget;

namespace quillon {

// What a widget paints under everything else when it changes only with the widget's size, pixel
// ratio or the appearance (a backdrop of glows): drawn once into a picture, made again only
// then, and copied at every other paint, clipped to the region being repainted.
class KeptPicture {
public:
    // `draw` paints the picture in `widget`'s coordinates; the widget owns this and repaints
    // when the appearance changes.
    KeptPicture(QWidget& widget, std::function<void(QPainter&)> draw);

    // Copies the picture to `painter`, made anew first when it no longer fits the widget.
    void paint(QPainter& painter);

    // How many times the picture was made (tests).
    int renders() const { return m_renders; }

private:
    QWidget& m_widget;
    std::function<void(QPainter&)> m_draw;
    QPixmap m_picture;
    int m_renders = 0;
};

} // namespace quillon
