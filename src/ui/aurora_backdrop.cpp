/*
 * Draws the backdrop through m_picture: paintEvent() passes it the painter, and paintPicture() is
 * what it calls to make the picture. That fills the background and has drawGlow() fit each disc to
 * the area, take its small image from glow() and stretch it over glowExtent(). glow() keeps its
 * images in one static map without a lock, so its callers must share a thread.
 */
#include "ui/aurora_backdrop.h"

#include "ui/gaussian_blur.h"
#include "ui/theme.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace quillon {
namespace {

constexpr double kScale = 0.25; // glows are smooth, so a quarter of the pixels is plenty

// The colour is a function, so a picture made anew takes the theme's colour of that moment.
struct Glow {
    QColor (*color)();
    double opacity;
    int diameter;
    int blurRadius;
    QPointF offset; // from the centre, y downward
};

const std::array<Glow, 3>& glows()
{
    static const std::array<Glow, 3> all { {
        { &Theme::blue, 0.22, 420, 90, { -180, -240 } },
        { &Theme::violet, 0.16, 380, 90, { 220, 260 } },
        { &Theme::cyan, 0.10, 300, 80, { 260, -200 } },
    } };
    return all;
}

// The border in image pixels that the blur spreads into: three standard deviations, beyond which a
// Gaussian is next to nothing. A radius of 90 gives ceil(67.5) = 68.
int margin(int blurRadius)
{
    return static_cast<int>(std::ceil(3 * blurRadius * kScale));
}

} // namespace

AuroraBackdrop::AuroraBackdrop(QWidget* parent)
    : QWidget(parent)
    , m_picture(*this, [this](QPainter& painter) { paintPicture(painter); })
{
    // paintPicture() fills the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Works back from the rounded image size, so the image is stretched by exactly 1 / kScale: 420 and
// 90 give 105 + 136 = 241 pixels, drawn 964 wide. glow() uses the same formula; change both
// together.
qreal AuroraBackdrop::glowExtent(int diameter, int blurRadius)
{
    const int size = static_cast<int>(std::ceil(diameter * kScale)) + 2 * margin(blurRadius);
    return size / kScale;
}

QImage AuroraBackdrop::glow(int diameter, int blurRadius, const QColor& color)
{
    using Key = std::tuple<int, int, QRgb>;
    static std::map<Key, QImage> cache;
    const Key key { diameter, blurRadius, color.rgba() };
    if (auto found = cache.find(key); found != cache.end())
        return found->second;

    const int size = static_cast<int>(std::ceil(diameter * kScale)) + 2 * margin(blurRadius);
    const double centre = size / 2.0;
    const double radius = diameter * kScale / 2;
    std::vector<float> field(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            // Gives the disc an edge one pixel soft: 0.5 at the radius itself, 1 from half a pixel
            // inside, 0 from half a pixel outside.
            field[y * size + x] = static_cast<float>(std::clamp(radius - distance + 0.5, 0.0, 1.0));
        }
    // The deviation shrinks with the image, so it is blurRadius again once drawn at full size.
    GaussianBlur::apply(field, size, size, blurRadius * kScale);

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const double alpha = color.alphaF() * std::clamp(field[y * size + x], 0.0f, 1.0f);
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), qRound(alpha * 255)));
        }
    }
    if (cache.size() >= 16) // only areas lower than a glow make new sizes; keep that bounded
        cache.clear();
    cache.emplace(key, image);
    return image;
}

void AuroraBackdrop::drawGlow(QPainter& painter, const QRectF& area, const QColor& color, int frameWidth,
                              int blurRadius, const QPointF& offset)
{
    // In an area 300 high a 420 glow shrinks to 300, while its blur and offset stay.
    const int diameter = std::min(frameWidth, static_cast<int>(area.height()));
    if (diameter <= 0)
        return;
    const qreal extent = glowExtent(diameter, blurRadius);
    const QRectF target(area.center() + offset - QPointF(extent / 2, extent / 2), QSizeF(extent, extent));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, glow(diameter, blurRadius, color));
    painter.restore();
}

void AuroraBackdrop::paintPicture(QPainter& painter)
{
    painter.fillRect(rect(), Theme::windowBackground());
    for (const Glow& glow : glows()) {
        QColor color = glow.color();
        color.setAlphaF(static_cast<float>(glow.opacity));
        drawGlow(painter, QRectF(rect()), color, glow.diameter, glow.blurRadius, glow.offset);
    }
}

void AuroraBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_picture.paint(painter);
}

} // namespace quillon
