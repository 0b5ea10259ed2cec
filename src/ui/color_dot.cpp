/*
 * Paints a filled circle across a fixed square, calling the stored colour function at each paint,
 * so the function must not be empty: calling an empty std::function throws.
 */
#include "ui/color_dot.h"

#include <QPainter>

namespace quillon {

ColorDot::ColorDot(int diameter, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(diameter, diameter);
}

void ColorDot::setColor(std::function<QColor()> color)
{
    m_color = std::move(color);
    update();
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color());
    painter.drawEllipse(QRectF(rect()));
}

} // namespace quillon
