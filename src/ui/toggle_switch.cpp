#include "ui/toggle_switch.h"

#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quillon {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    const bool on = isChecked();
    painter.fillPath(path, on ? Theme::accent() : Theme::controlFill());
    painter.setPen(QPen(Theme::separator(), 1));
    painter.drawPath(path);

    const qreal knob = track.height() - 3;
    const qreal x = on ? track.right() - 1.5 - knob : track.left() + 1.5;
    const QRectF disc(x, track.top() + 1.5, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Qt::black, 0.18));
    painter.drawEllipse(disc.translated(0, 0.5));
    painter.setBrush(isDown() ? QColor(235, 235, 235) : QColor(Qt::white));
    painter.drawEllipse(disc);
}

} // namespace quillon
