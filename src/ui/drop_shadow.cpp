#include "ui/drop_shadow.h"

#include "ui/gaussian_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace quillon {
namespace {

constexpr double kScale = 0.25; // a blur hides the missing pixels

int margin(int blurRadius)
{
    return static_cast<int>(std::ceil(3 * blurRadius * kScale));
}

} // namespace

qreal DropShadow::reach(int blurRadius)
{
    return margin(blurRadius) / kScale;
}

const QImage& DropShadow::mask(const QSize& size, qreal cornerRadius, int blurRadius)
{
    using Key = std::tuple<int, int, int, int>;
    static std::map<Key, QImage> cache;
    const Key key { size.width(), size.height(), qRound(cornerRadius * 100), blurRadius };
    if (auto found = cache.find(key); found != cache.end())
        return found->second;

    const int m = margin(blurRadius);
    const int width = static_cast<int>(std::ceil(size.width() * kScale)) + 2 * m;
    const int height = static_cast<int>(std::ceil(size.height() * kScale)) + 2 * m;
    QImage shape(width, height, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(m, m, size.width() * kScale, size.height() * kScale), cornerRadius * kScale,
                                cornerRadius * kScale);
    }
    std::vector<float> field(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            field[y * width + x] = shape.constScanLine(y)[x] / 255.0f;
    GaussianBlur::apply(field, width, height, blurRadius * kScale);

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = qRound(std::clamp(field[y * width + x], 0.0f, 1.0f) * 255);
            row[x] = qRgba(alpha, alpha, alpha, alpha); // white, premultiplied
        }
    }
    if (cache.size() >= 16) // windows resized step by step make new sizes; keep that bounded
        cache.clear();
    return cache.emplace(key, image).first->second;
}

void DropShadow::draw(QPainter& painter, const QRectF& shape, qreal cornerRadius, int blurRadius,
                      const QColor& color, const QPointF& offset)
{
    if (shape.isEmpty())
        return;
    QImage tinted = mask(shape.size().toSize(), cornerRadius, blurRadius);
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), color);
    }
    const qreal r = reach(blurRadius);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shape.translated(offset).adjusted(-r, -r, r, r), tinted);
    painter.restore();
}

} // namespace quillon
