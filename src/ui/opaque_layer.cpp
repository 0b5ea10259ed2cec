#include "ui/opaque_layer.h"

#include <QBackingStore>
#include <QEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

namespace quillon {

OpaqueLayer::OpaqueLayer(std::function<void(QPainter&)> paint, QWidget* parent)
    : QWidget(parent)
    , m_paint(std::move(paint))
{
    watchParent();
}

OpaqueLayer::Place OpaqueLayer::place() const
{
    const QWidget* top = window();
    return { mapTo(top, QPoint()), top->size(), size() };
}

void OpaqueLayer::watchParent()
{
    if (m_watched == parentWidget())
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = parentWidget();
    if (m_watched)
        m_watched->installEventFilter(this);
    m_kept = false;
}

void OpaqueLayer::setFrame(bool frame)
{
    m_frame = frame;
    setAttribute(Qt::WA_OpaquePaintEvent, frame);
}

void OpaqueLayer::refresh()
{
    if (!m_kept || place() != m_place) {
        update();
        return;
    }
    // Painted now rather than at the event loop's next round: a frame of an animation then
    // costs one wake-up, not a second one for the repaint it posted.
    setFrame(true);
    repaint();
    setFrame(false);
}

bool OpaqueLayer::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchParent();
    return QWidget::event(event);
}

bool OpaqueLayer::eventFilter(QObject* watched, QEvent* event)
{
    // The parent painted in the same repaint as a frame, before it or after it (the toolkit's
    // choice): what lies beneath may have changed, and the frame may show it wrong. Painted at
    // any other time, the parent leaves the layer's part to the layer, which keeps it afresh.
    if (watched == m_watched && event->type() == QEvent::Paint && m_frame) {
        m_kept = false;
        update();
    }
    return false;
}

void OpaqueLayer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_frame) {
        // Nothing under the layer was painted: the copy goes back in its place.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_underlay);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        keepUnderlay(painter, event->region());
    }
    m_paint(painter);
}

void OpaqueLayer::keepUnderlay(const QPainter& painter, const QRegion& region)
{
    QPaintDevice* device = painter.paintEngine()->paintDevice();
    QBackingStore* store = window()->backingStore();
    if (!store || device != store->paintDevice() || device->devType() != QInternal::Image)
        return;
    const auto& shown = *static_cast<const QImage*>(device);
    const Place now = place();
    const qreal ratio = devicePixelRatioF();
    const QRegion drawn = region & rect();
    if (!m_kept || now != m_place || m_underlay.devicePixelRatio() != ratio) {
        // Outside the region the window still holds the layer's last frame.
        if (drawn != QRegion(rect())) {
            m_kept = false;
            return;
        }
        m_underlay = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_underlay.setDevicePixelRatio(ratio);
        m_place = now;
    }
    QPainter keep(&m_underlay);
    keep.setCompositionMode(QPainter::CompositionMode_Source);
    const QTransform toDevice = painter.deviceTransform();
    for (const QRect& area : drawn)
        keep.drawImage(QRectF(area), shown, toDevice.mapRect(QRectF(area)));
    m_kept = true;
    ++m_underlays;
}

} // namespace quillon
