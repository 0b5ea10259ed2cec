/*
 * Paints a card's shadow from a sibling widget that stays beneath the card. Event filters on the
 * card and on their common parent lead to follow(), which settles the parent, the rectangle, the
 * stacking and the visibility in that order. The colour is worked out at each paint from the live
 * value, so refresh() has only to ask for a repaint.
 */
#include "ui/cast_shadow.h"

#include "ui/drop_shadow.h"
#include "ui/theme.h"

#include <QEvent>
#include <QPainter>

namespace quillon {

CastShadow::CastShadow(QWidget& card, qreal cornerRadius, std::function<double()> live)
    : QWidget(nullptr)
    , m_card(card)
    , m_cornerRadius(cornerRadius)
    , m_live(std::move(live))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide(); // until the card has a parent to lie in
    m_card.installEventFilter(this);
    // At once: nothing of the card may be asked for once it is going.
    connect(&m_card, &QObject::destroyed, this, [this] { delete this; });
    follow();
}

QColor CastShadow::color() const
{
    return Theme::withOpacity(Theme::blend(Theme::blue(), Theme::green(), m_live()), 0.28);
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
        // The parent's size matters because the shadow is cut to the parent's rectangle; its moves
        // carry both widgets along.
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
    const qreal reach = DropShadow::reach(kBlurRadius);
    // With a reach of 20, a card at (50, 50) of 100 by 60 gives a shadow at (30, 38) of 140 by
    // 100, before the cut.
    const QRect whole = QRectF(m_card.geometry()).translated(kOffset).adjusted(-reach, -reach, reach, reach).toAlignedRect();
    setGeometry(whole & parent->rect());
    // Under every sibling, as the parent's own painting would be.
    lower();
    // setParent() hides a widget, so visibility is set last. isHidden() tells the card's own state
    // even while the window is not on screen.
    setVisible(!m_card.isHidden());
}

void CastShadow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The card's place is in the parent's coordinates; taking away pos() turns it into this
    // widget's own.
    DropShadow::draw(painter, QRectF(m_card.geometry()).translated(-pos()), m_cornerRadius, kBlurRadius, color(), kOffset);
}

} // namespace quillon
