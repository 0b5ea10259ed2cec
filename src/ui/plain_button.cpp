/*
 * Paints a LabelArt as the whole button; setArt() swaps it and opacity() dims it.
 */
#include "ui/plain_button.h"

#include <QPainter>

namespace quillon {

PlainButton::PlainButton(LabelArt art, QWidget* parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setArt(std::move(art));
}

void PlainButton::setArt(LabelArt art)
{
    m_art = std::move(art);
    // The art's text is also the button's own text, which Qt gives to assistive tools as its name.
    setText(m_art.text);
    updateGeometry();
    update();
}

qreal PlainButton::opacity() const
{
    if (!isEnabled())
        return 0.55;
    return isDown() ? 0.6 : 1.0;
}

void PlainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(opacity());
    m_art.paint(painter, QRectF(rect()));
}

} // namespace quillon
