#include "ui/spinner.h"

#include "ui/on_screen_timer.h"
#include "ui/theme.h"

#include <QPainter>

namespace quillon {

Spinner::Spinner(int diameter, QWidget* parent)
    : OpaqueLayer([this](QPainter& painter) { paintSpokes(painter); }, parent)
    , m_turn(new OnScreenTimer(this, 1000 / kSpokes, [this] { // one turn a second
        m_step = (m_step + 1) % kSpokes;
        refresh();
    }))
{
    setFixedSize(diameter, diameter);
    m_turn->setWanted(true);
}

bool Spinner::spinning() const
{
    return m_turn->running();
}

void Spinner::paintSpokes(QPainter& painter)
{
    // Stroking eight round-capped lines costs more than the rest of a step: each step is drawn
    // once for a colour and pixel ratio, and the steps only copy it.
    const QColor ink = Theme::secondaryText();
    const qreal ratio = devicePixelRatioF();
    if (m_stepsInk != ink || m_stepsRatio != ratio) {
        m_steps = {};
        m_stepsInk = ink;
        m_stepsRatio = ratio;
    }
    QPixmap& step = m_steps[static_cast<size_t>(m_step)];
    if (step.isNull()) {
        step = QPixmap(size() * ratio);
        step.setDevicePixelRatio(ratio);
        step.fill(Qt::transparent);
        QPainter spokes(&step);
        spokes.setRenderHint(QPainter::Antialiasing);
        const qreal radius = width() / 2.0;
        QPen pen(ink, std::max(1.0, radius / 3.5), Qt::SolidLine, Qt::RoundCap);
        spokes.translate(radius, radius);
        for (int i = 0; i < kSpokes; ++i) {
            // The leading spoke is the darkest; the ones behind it fade.
            const int behind = (m_step - i + kSpokes) % kSpokes;
            QColor shade = ink;
            shade.setAlphaF(ink.alphaF() * static_cast<float>(1.0 - behind * 0.8 / kSpokes));
            pen.setColor(shade);
            spokes.setPen(pen);
            spokes.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius + pen.widthF() / 2));
            spokes.rotate(360.0 / kSpokes);
        }
    }
    painter.drawPixmap(0, 0, step);
}

} // namespace quillon
