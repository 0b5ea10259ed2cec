/*
 * Paints a rounded rectangle over the widget's whole area in the colour m_fill returns; that
 * function must not be empty, as each paint calls it.
 */
#include "ui/rounded_plate.h"

#include <QPainter>
#include <QPainterPath>

namespace quillon {

RoundedPlate::RoundedPlate(qreal radius, std::function<QColor()> fill, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(std::move(fill))
{
}

void RoundedPlate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_fill());
}

} // namespace quillon
