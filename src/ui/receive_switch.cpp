/*
 * Paints a checkable button as a capsule with a round knob, reading the enabled, checked and
 * pressed states afresh on each paint. It keeps no state of its own.
 */
#include "ui/receive_switch.h"

#include "ui/theme.h"

#include <QPainter>

namespace quillon {

ReceiveSwitch::ReceiveSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

void ReceiveSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.35);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? Theme::accent() : Theme::controlFill();
    // An alpha of 0.2 becomes 0.32; the cap keeps a nearly opaque fill from passing 1.
    if (!isChecked()) // the empty track needs a little more body than a button face
        fill.setAlphaF(std::min(1.0f, fill.alphaF() * 1.6f));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal inset = 1.5;
    const qreal knob = track.height() - 2 * inset;
    // On the 32 by 18 track the knob is 15 wide, so x is 1.5 when off and 32 - 1.5 - 15 = 15.5
    // when on.
    const qreal x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.18f);
    painter.setBrush(shadow);
    // Drawn before the knob and half a pixel lower, so only its lower rim shows.
    painter.drawEllipse(QRectF(x, inset + 0.5, knob, knob));
    painter.setBrush(isDown() ? QColor(235, 235, 235) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, inset, knob, knob));
}

} // namespace quillon
