/*
 * Fills the widget's whole rectangle, rounded at its corners, with the theme's material, which is
 * asked for again at each paint so that a new colour shows at the next one.
 */
#include "ui/material_panel.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quillon {

MaterialPanel::MaterialPanel(qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
}

void MaterialPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, Theme::material());
}

} // namespace quillon
