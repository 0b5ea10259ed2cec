#include "ui/card.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillon {
namespace {

QWidget* flexibleContent()
{
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return content;
}

} // namespace

Card::Card(QWidget* content, int padding, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    // The content is offered the whole inner width, as a stack of flexible rows wants it; its
    // own layout keeps what is narrower at the leading edge.
    layout->addWidget(content, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

Card::Card(int padding, QWidget* parent)
    : Card(flexibleContent(), padding, parent)
{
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
