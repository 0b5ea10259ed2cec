#include "ui/pulsing_symbol.h"

#include "ui/symbols.h"

#include <QPainter>

#include <cmath>

namespace quillon {

PulsingSymbol::PulsingSymbol(std::string symbol, int diameter, int symbolBox, std::function<QColor()> disc,
                             std::function<QColor()> ink, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_symbolBox(symbolBox)
    , m_disc(std::move(disc))
    , m_ink(std::move(ink))
{
    setFixedSize(diameter, diameter);
    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(1.0);
    m_pulse.setDuration(1600);
    m_pulse.setLoopCount(-1);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void PulsingSymbol::setSymbol(std::string symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = std::move(symbol);
    update();
}

void PulsingSymbol::setPulsing(bool pulsing)
{
    if (pulsing == m_pulsing)
        return;
    m_pulsing = pulsing;
    run();
    update();
}

void PulsingSymbol::showEvent(QShowEvent*)
{
    m_shown = true;
    run();
}

void PulsingSymbol::hideEvent(QHideEvent*)
{
    m_shown = false;
    run();
}

void PulsingSymbol::run()
{
    if (m_shown && m_pulsing)
        m_pulse.start();
    else
        m_pulse.stop();
}

void PulsingSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_disc());
    painter.drawEllipse(QRectF(rect()));
    if (animating()) {
        const double phase = m_pulse.currentValue().toDouble();
        painter.setOpacity(1 - 0.65 * (0.5 - 0.5 * std::cos(2 * M_PI * phase)));
    }
    const qreal inset = (width() - m_symbolBox) / 2.0;
    Symbols::draw(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_symbol, m_ink());
}

} // namespace quillon
