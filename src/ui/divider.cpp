/*
 * Fills a strip one pixel high and as wide as its layout allows, asking for the separator colour
 * at each paint.
 */
#include "ui/divider.h"

#include "ui/theme.h"

#include <QPainter>

namespace quillon {

Divider::Divider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::separator());
}

} // namespace quillon
