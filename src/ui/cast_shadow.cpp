#include "ui/cast_shadow.h"

#include "ui/drop_shadow.h"

#include <QEvent>
#include <QPainter>

namespace quillon {

CastShadow::CastShadow(QWidget& card, qreal cornerRadius, int blurRadius, QPointF offset,
                       std::function<QColor()> color)
    : QWidget(nullptr)
    , m_card(card)
    , m_cornerRadius(cornerRadius)
    , m_blurRadius(blurRadius)
    , m_offset(offset)
    , m_color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide(); // until the card has a parent to lie in
    m_card.installEventFilter(this);
    follow();
}

void CastShadow::refresh()
{
    update();
}

bool CastShadow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == &m_card || (watched == parentWidget() && event->type() == QEvent::Resize))
            follow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CastShadow::follow()
{
    QWidget* parent = m_card.parentWidget();
    if (parent != parentWidget()) {
        if (parentWidget() != nullptr)
            parentWidget()->removeEventFilter(this);
        setParent(parent);
        if (parent != nullptr)
            parent->installEventFilter(this);
    }
    if (parent == nullptr) {
        hide();
        return;
    }
    const qreal reach = DropShadow::reach(m_blurRadius);
    const QRect whole = QRectF(m_card.geometry()).translated(m_offset).adjusted(-reach, -reach, reach, reach).toAlignedRect();
    setGeometry(whole & parent->rect());
    // Under every sibling, as the parent's own painting would be.
    lower();
    setVisible(!m_card.isHidden());
}

void CastShadow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DropShadow::draw(painter, QRectF(m_card.geometry()).translated(-pos()), m_cornerRadius, m_blurRadius, m_color(),
                     m_offset);
}

} // namespace quillon
