#include "ui/card.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillon {

Card::Card(int padding, QWidget* parent)
    : QWidget(parent)
    , m_content(new QWidget(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    layout->addWidget(m_content, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(shape, kCornerRadius, kCornerRadius);
    painter.fillPath(path, Theme::material());
    painter.fillPath(path, Theme::cardFill());
    // The whole 1-point line lies inside the shape.
    painter.setPen(QPen(Theme::cardBorder(), 1));
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = shape.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, kCornerRadius - 0.5, kCornerRadius - 0.5);
}

} // namespace quillon
