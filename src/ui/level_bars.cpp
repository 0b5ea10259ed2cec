#include "ui/level_bars.h"

#include "ui/on_screen_timer.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

constexpr double kReferenceDateUnixSeconds = 978307200; // 2001-01-01 00:00 UTC
constexpr double kSpacing = 3;

const QEasingCurve& easeOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve;
}

// A capsule drawn into a picture of its own, `left` and `top` being where it starts within the
// first pixel of the picture; all in device pixels.
QImage drawCapsule(double width, double left, double top, double height, bool lit, qreal ratio)
{
    const QRectF bar(left, top, width, height);
    QImage image(static_cast<int>(std::ceil(bar.right())), static_cast<int>(std::ceil(bar.bottom())),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill(Qt::white);
    fill.setAlphaF(lit ? 0.95f : 0.45f);
    painter.setBrush(fill);
    const double radius = std::min(bar.width(), bar.height()) / 2;
    painter.drawRoundedRect(bar, radius, radius);
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

// The pictures of one bar width and pixel ratio, by the bar's left edge within its first pixel
// (none, a half, a whole) and whether lit, then its height in pixels up to `tallest`.
struct Capsules {
    double width;
    qreal ratio;
    int tallest;
    std::vector<QImage> pictures;
};

// Shared by the meters, so that a page made anew finds its pictures drawn.
Capsules& capsulesFor(double width, qreal ratio, int tallest)
{
    static std::vector<Capsules> sets;
    const auto found = std::ranges::find_if(sets, [&](const Capsules& set) {
        return set.width == width && set.ratio == ratio && set.tallest == tallest;
    });
    if (found != sets.end())
        return *found;
    if (sets.size() >= 4) // the meters of a window's old sizes
        sets.erase(sets.begin());
    return sets.emplace_back(Capsules { width, ratio, tallest, std::vector<QImage>(6 * tallest) });
}

} // namespace

LevelBars::LevelBars(int bars, QWidget* parent, Now now)
    : OpaqueLayer([this](QPainter& painter) { paintBars(painter); }, parent)
    , m_now(std::move(now))
    , m_frames(new OnScreenTimer(this, 42, [this] { refresh(); })) // 24 redraws a second
    , m_bars(std::max(bars, 0))
{
    setFixedHeight(static_cast<int>(kRowHeight) + 2 * kOverhang);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double LevelBars::wallNow()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDateUnixSeconds;
}

void LevelBars::setLevel(float level)
{
    if (level == m_level)
        return;
    const double now = m_now();
    m_fromLevel = levelAt(now);
    m_level = level;
    m_changedAt = now;
    // Still bars do not show the level, and moving ones take it at their next frame.
}

void LevelBars::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Inactive heights depend neither on time nor on the level: nothing to animate.
    m_frames->setWanted(active);
    refresh();
}

void LevelBars::setOpacity(qreal opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    refresh();
}

float LevelBars::levelAt(double t) const
{
    const double progress = (t - m_changedAt) / kLevelEaseSeconds;
    if (progress >= 1)
        return m_level;
    const double eased = easeOut().valueForProgress(std::max(progress, 0.0));
    return static_cast<float>(m_fromLevel + (m_level - m_fromLevel) * eased);
}

double LevelBars::waveHeight(int i, double t, float level, bool active)
{
    if (!active)
        return 0.12 * kRowHeight;
    const float depth = std::min(1.6f * level, 1.0f);
    return ((((std::sin(0.55 * i + 4 * t) + 1) * 0.5) * 0.75 + 0.25) * depth + 0.14) * kRowHeight;
}

std::vector<double> LevelBars::barHeights(double t) const
{
    const float level = levelAt(t);
    std::vector<double> heights(m_bars);
    for (int i = 0; i < m_bars; ++i)
        heights[i] = std::max(waveHeight(i, t, level, m_active), kMinimumBarHeight);
    return heights;
}

void LevelBars::paintBars(QPainter& painter)
{
    if (m_bars == 0)
        return;
    const double width = (this->width() - kSpacing * (m_bars - 1)) / m_bars;
    if (width <= 0)
        return;
    painter.setOpacity(m_opacity);
    const double middle = height() / 2.0;
    const auto heights = barHeights(m_now());
    const qreal ratio = painter.device()->devicePixelRatio();
    // Each capsule is drawn once into a picture that frames only copy, at whole pixels of the
    // device: the raster engine hands an antialiased fill of more than about a hundred spans (a
    // tall capsule) to a pool of threads, and 40 of them 24 times a second cost more in waking
    // threads than in drawing. A picture is found by the bar's left edge within its first pixel,
    // to half a pixel, and its height, to a pixel (a frame moves a bar by up to 3).
    const int tallest = static_cast<int>(std::ceil(ratio * height())) + 1;
    auto& capsules = capsulesFor(width, ratio, tallest).pictures;
    for (int i = 0; i < m_bars; ++i) {
        const int tall = std::clamp(static_cast<int>(std::lround(ratio * heights[i])), 1, tallest - 1);
        const double x = ratio * i * (width + kSpacing);
        const double left = std::floor(x);
        const int halfPixels = static_cast<int>(std::lround(2 * (x - left))); // 0, 1 or 2
        const double top = ratio * middle - tall / 2.0;
        QImage& capsule = capsules[(halfPixels * 2 + m_active) * tallest + tall];
        if (capsule.isNull())
            capsule = drawCapsule(ratio * width, halfPixels / 2.0, top - std::floor(top), tall, m_active, ratio);
        painter.drawImage(QPointF(left / ratio, std::floor(top) / ratio), capsule);
    }
}

} // namespace quillon
