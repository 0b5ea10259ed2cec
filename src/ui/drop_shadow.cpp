/*
 * Draws a soft shadow in three steps: the rounded shape is blurred at a quarter of its size, that
 * mask is scaled up and coloured at the device's resolution, and the result is copied to where the
 * shape stands. Masks and coloured pictures are kept in two separate static caches, so a new
 * colour reuses the blur. Both hand out references into their cache, which hold only until a later
 * call changes it, so callers use them at once.
 */
#include "ui/drop_shadow.h"

#include "ui/gaussian_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <tuple>
#include <vector>

namespace quillon {
namespace {

constexpr double kScale = 0.25; // a blur hides the missing pixels

// The room around the shape in mask pixels, three standard deviations rounded up: a blur radius of
// 10 gives 7.5, so 8.
int margin(int blurRadius)
{
    return static_cast<int>(std::ceil(3 * blurRadius * kScale));
}

} // namespace

qreal DropShadow::reach(int blurRadius)
{
    // Goes back from the rounded margin rather than from 3 * blurRadius, so that it matches the
    // border in the mask: 8 mask pixels are 32 here, not 30.
    return margin(blurRadius) / kScale;
}

const QImage& DropShadow::mask(const QSize& size, qreal cornerRadius, int blurRadius)
{
    using Key = std::tuple<int, int, int, int>;
    static std::map<Key, QImage> cache;
    // The corner radius counts in hundredths, so that the key holds only whole numbers: 12.5
    // becomes 1250.
    const Key key { size.width(), size.height(), qRound(cornerRadius * 100), blurRadius };
    if (auto found = cache.find(key); found != cache.end())
        return found->second;

    const int m = margin(blurRadius);
    // For a 200 by 100 shape and a blur radius of 10 the mask is 50 + 16 = 66 wide and 25 + 16 =
    // 41 high.
    const int width = static_cast<int>(std::ceil(size.width() * kScale)) + 2 * m;
    const int height = static_cast<int>(std::ceil(size.height() * kScale)) + 2 * m;
    QImage shape(width, height, QImage::Format_Alpha8);
    shape.fill(0);
    {
        // The block ends the painter before the pixels are read below.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(m, m, size.width() * kScale, size.height() * kScale), cornerRadius * kScale,
                                cornerRadius * kScale);
    }
    std::vector<float> field(static_cast<size_t>(width) * height);
    // Read row by row through the image, whose rows may be padded to a multiple of four bytes,
    // while the field is packed without gaps.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            field[y * width + x] = shape.constScanLine(y)[x] / 255.0f;
    GaussianBlur::apply(field, width, height, blurRadius * kScale);

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The clamp keeps float rounding in the blur from giving an alpha beyond 255, which
            // would spoil the pixel.
            const int alpha = qRound(std::clamp(field[y * width + x], 0.0f, 1.0f) * 255);
            row[x] = qRgba(alpha, alpha, alpha, alpha); // white, premultiplied
        }
    }
    if (cache.size() >= 16) // windows resized step by step make new sizes; keep that bounded
        cache.clear();
    return cache.emplace(key, image).first->second;
}

const QImage& DropShadow::picture(const QSize& size, qreal cornerRadius, int blurRadius, const QColor& color,
                                  qreal ratio)
{
    struct Entry {
        QSize size;
        qreal cornerRadius;
        int blurRadius;
        QRgb color;
        qreal ratio;
        QImage image;
    };
    static std::deque<Entry> kept; // the newest first
    // Colour and ratio are part of the look here, unlike in the mask, since both are baked into
    // the picture.
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const Entry& entry) {
        return entry.size == size && entry.cornerRadius == cornerRadius && entry.blurRadius == blurRadius
            && entry.color == color.rgba() && entry.ratio == ratio;
    });
    if (found != kept.end()) {
        std::rotate(kept.begin(), found, found + 1); // the newest use first, so the steady looks stay
        return kept.front().image;
    }

    const qreal r = reach(blurRadius);
    const QSizeF whole = QSizeF(size) + QSizeF(2 * r, 2 * r);
    QImage image((whole * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(), whole), mask(size, cornerRadius, blurRadius));
        // SourceIn keeps the colour only where the mask has alpha and multiplies the two: half
        // coverage under a colour of alpha 0.4 gives 0.2.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(), whole), color);
    }
    // A card that turns between two colours makes a new look at each frame of the turn.
    if (kept.size() >= 8)
        kept.pop_back();
    kept.push_front({ size, cornerRadius, blurRadius, color.rgba(), ratio, std::move(image) });
    return kept.front().image;
}

void DropShadow::draw(QPainter& painter, const QRectF& shape, qreal cornerRadius, int blurRadius,
                      const QColor& color, const QPointF& offset)
{
    if (shape.isEmpty())
        return;
    const qreal r = reach(blurRadius);
    const QImage& image = picture(shape.size().toSize(), cornerRadius, blurRadius, color,
                                  painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0);
    // The picture includes the reach on every side, so its corner lies that far up and left of the
    // moved shape.
    painter.drawImage(shape.topLeft() + offset - QPointF(r, r), image);
}

} // namespace quillon
