/*
 * Paints a full-width track and, over it, a fill as wide as the value's share of it. The setters
 * store what they are given and ask for a repaint through the base layer, which calls paintBar()
 * back.
 */
#include "ui/linear_progress.h"

#include "ui/theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillon {

LinearProgress::LinearProgress(std::function<QColor()> tint, QWidget* parent)
    : OpaqueLayer([this](QPainter& painter) { paintBar(painter); }, parent)
    , m_tint(std::move(tint))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearProgress::setValue(double value)
{
    // The value is kept as given and limited only while painting, so value() can return 1.5 though
    // the bar is just full.
    if (value == m_value)
        return;
    m_value = value;
    refresh();
}

void LinearProgress::setTint(std::function<QColor()> tint)
{
    // Compared before the move, which replaces the old tint. The new function is kept even when
    // both match now, as they may differ later.
    const bool same = Theme::sameNow(tint, m_tint);
    m_tint = std::move(tint);
    if (!same)
        refresh();
}

void LinearProgress::paintBar(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    painter.setBrush(Theme::controlFill());
    painter.drawRoundedRect(track, radius, radius);
    // A level that is not a number shows nothing.
    const double fraction = std::isnan(m_value) ? 0 : std::clamp(m_value, 0.0, 1.0);
    if (fraction <= 0)
        return;
    // At 0.25 a track 200 wide gets a fill of 50 from its left end.
    painter.setBrush(m_tint());
    painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction, track.height()), radius,
                            radius);
}

} // namespace quillon
