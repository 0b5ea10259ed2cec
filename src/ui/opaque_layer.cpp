#include "ui/opaque_layer.h"

#include "ui/on_screen_timer.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillon {
namespace {

// The layers whose frames were asked for and are not painted yet.
std::vector<QPointer<OpaqueLayer>>& askedFrames()
{
    static std::vector<QPointer<OpaqueLayer>> layers;
    return layers;
}

} // namespace

OpaqueLayer::OpaqueLayer(std::function<void(QPainter&)> paint, QWidget* parent)
    : QWidget(parent)
    , m_paint(std::move(paint))
{
}

OpaqueLayer::Place OpaqueLayer::place(const QRegion& visible) const
{
    const QWidget* top = window();
    return { mapTo(top, QPoint()), top->size(), size(), visible.boundingRect() };
}

void OpaqueLayer::refresh()
{
    auto& asked = askedFrames();
    if (std::find(asked.begin(), asked.end(), this) != asked.end())
        return;
    asked.emplace_back(this);
    if (asked.size() == 1)
        OnScreenTimer::afterTicks([] { paintFrames(); });
}

void OpaqueLayer::paintFrames()
{
    std::vector<Frame> layers;
    for (const QPointer<OpaqueLayer>& layer : std::exchange(askedFrames(), {})) {
        if (!layer)
            continue;
        QRegion visible = layer->visibleRegion();
        if (layer->kept(visible))
            layers.push_back({ layer, std::move(visible) });
        else if (!visible.isEmpty()) // one scrolled out of sight is painted as it comes in
            layer->update();
    }
    while (!layers.empty()) {
        QWidget* top = layers.front().layer->window();
        const auto others = std::ranges::stable_partition(
            layers, [top](const Frame& frame) { return frame.layer->window() == top; });
        paintFrames(top, { layers.begin(), others.begin() });
        layers.erase(layers.begin(), others.begin());
    }
}

void OpaqueLayer::paintFrames(QWidget* top, const std::vector<Frame>& layers)
{
    // Painted now rather than at the event loop's next round, so that a frame costs one wake-up;
    // and not through the toolkit's repaint, which would work out again at each frame what lies
    // where in the window, and send each layer to the window system on its own.
    QBackingStore* store = top->backingStore();
    QWindow* window = top->windowHandle();
    if (!store || !window || !window->isExposed())
        return;
    // Where each layer lies in the window is the place its copy was kept.
    QRegion region;
    for (const auto& [layer, visible] : layers)
        region += visible.translated(layer->m_place.inWindow);
    if (region.isEmpty())
        return;
    store->beginPaint(region);
    {
        QPainter painter(store->paintDevice());
        for (const auto& [layer, visible] : layers) {
            painter.save();
            painter.translate(layer->m_place.inWindow);
            painter.setClipRegion(visible);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, layer->m_underlay);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            layer->m_paint(painter);
            painter.restore();
            ++layer->m_frames;
        }
    }
    store->endPaint();
    store->flush(region, window);
}

void OpaqueLayer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    keepUnderlay(painter, event->region());
    m_paint(painter);
}

void OpaqueLayer::keepUnderlay(const QPainter& painter, const QRegion& region)
{
    QPaintDevice* device = painter.paintEngine()->paintDevice();
    QBackingStore* store = window()->backingStore();
    if (!store || device != store->paintDevice() || device->devType() != QInternal::Image)
        return;
    const auto& shown = *static_cast<const QImage*>(device);
    const Place now = place(visibleRegion());
    const qreal ratio = devicePixelRatioF();
    const QRegion drawn = region & rect();
    if (!m_kept || now != m_place || m_underlay.devicePixelRatio() != ratio) {
        // Outside the region the window still holds the layer's last frame. What cannot be seen
        // is never painted by a frame, so it need not be kept.
        if (!(QRegion(now.visible) - drawn).isEmpty()) {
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
