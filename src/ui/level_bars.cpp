#include "ui/level_bars.h"

#include "ui/on_screen_timer.h"

#include <QDateTime>
#include <QEasingCurve>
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
    refresh();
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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    QColor fill(Qt::white);
    fill.setAlphaF(m_active ? 0.95f : 0.45f);
    painter.setBrush(fill);
    const double middle = height() / 2.0;
    const auto heights = barHeights(m_now());
    for (int i = 0; i < m_bars; ++i) {
        const QRectF bar(i * (width + kSpacing), middle - heights[i] / 2, width, heights[i]);
        const double radius = std::min(bar.width(), bar.height()) / 2;
        painter.drawRoundedRect(bar, radius, radius);
    }
}

} // namespace quillon
