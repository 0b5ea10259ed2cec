/*
 * Caches a widget's drawing in a pixmap that is dropped on an appearance change and checked
 * against the widget's size and pixel ratio at every paint.
 */
#include "ui/kept_picture.h"

#include "ui/theme.h"

#include <QPainter>
#include <QWidget>

namespace quillon {

KeptPicture::KeptPicture(QWidget& widget, std::function<void(QPainter&)> draw)
    : m_widget(widget)
    , m_draw(std::move(draw))
{
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, &m_widget, [this] {
        m_picture = QPixmap();
        m_widget.update();
    });
}

void KeptPicture::paint(QPainter& painter)
{
    const qreal ratio = m_widget.devicePixelRatioF();
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(m_widget.size())
        || m_picture.devicePixelRatio() != ratio) {
        // Sized in device pixels: a 200 by 100 widget at ratio 2 gets 400 by 200, while m_draw
        // still works in widget coordinates.
        m_picture = QPixmap(m_widget.size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        QPainter picture(&m_picture);
        m_draw(picture);
        ++m_renders;
    }
    painter.drawPixmap(0, 0, m_picture);
}

} // namespace quillon
