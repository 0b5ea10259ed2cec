/*
 * Paints a smooth filled circle whose colour comes from a stored function, called again at each
 * paint.
 */
#include "ui/dot.h"

#include "ui/theme.h"

#include <QPainter>

namespace quillon {

Dot::Dot(int diameter, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(diameter, diameter);
}

void Dot::setColor(std::function<QColor()> color)
{
    // Compared before the move, while both functions are still there; an equal colour swaps the
    // function without a repaint.
    const bool same = Theme::sameNow(m_color, color);
    m_color = std::move(color);
    if (!same)
        update();
}

void Dot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color());
    painter.drawEllipse(QRectF(rect()));
}

} // namespace quillon
