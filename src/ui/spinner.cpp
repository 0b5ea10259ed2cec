#include "ui/spinner.h"

#include "ui/on_screen_timer.h"
#include "ui/theme.h"

#include <QPainter>

namespace quillon {
namespace {

constexpr int kSpokes = 8;

} // namespace

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_turn(new OnScreenTimer(this, 1000 / kSpokes, [this] { // one turn a second
        m_step = (m_step + 1) % kSpokes;
        update();
    }))
{
    setFixedSize(diameter, diameter);
    m_turn->setWanted(true);
}

bool Spinner::spinning() const
{
    return m_turn->running();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = width() / 2.0;
    QPen pen(Theme::secondaryText(), std::max(1.0, radius / 3.5), Qt::SolidLine, Qt::RoundCap);
    painter.translate(radius, radius);
    for (int i = 0; i < kSpokes; ++i) {
        // The leading spoke is the darkest; the ones behind it fade.
        const int behind = (m_step - i + kSpokes) % kSpokes;
        QColor ink = Theme::secondaryText();
        ink.setAlphaF(ink.alphaF() * static_cast<float>(1.0 - behind * 0.8 / kSpokes));
        pen.setColor(ink);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius + pen.widthF() / 2));
        painter.rotate(360.0 / kSpokes);
    }
}

} // namespace quillon
