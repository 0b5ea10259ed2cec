#include "ui/card.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QtMath>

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

void Card::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // A small repaint inside the card (an animated symbol on it) meets neither the rounded
    // corners nor the border: plain fills, without building and rasterising the outline.
    const int inset = qCeil(kCornerRadius) + 1;
    if (rect().adjusted(inset, 1, -inset, -1).contains(event->rect())
        || rect().adjusted(1, inset, -1, -inset).contains(event->rect())) {
        painter.fillRect(event->rect(), Theme::material());
        painter.fillRect(event->rect(), Theme::cardFill());
        return;
    }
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
