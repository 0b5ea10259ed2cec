#include "ui/pulsing_symbol.h"

#include "ui/on_screen_timer.h"
#include "ui/symbols.h"

#include <QPainter>

#include <cmath>

namespace quillon {
namespace {

constexpr int kPulseMs = 1600;

// The symbol's opacity `ms` into the pulse: from 1 down to 0.35 and back.
double opacityAt(qint64 ms)
{
    const double phase = static_cast<double>(ms % kPulseMs) / kPulseMs;
    return 1 - 0.65 * (0.5 - 0.5 * std::cos(2 * M_PI * phase));
}

} // namespace

PulsingSymbol::PulsingSymbol(std::string symbol, int diameter, int symbolBox, std::function<QColor()> disc,
                             std::function<QColor()> ink, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_symbolBox(symbolBox)
    , m_disc(std::move(disc))
    , m_ink(std::move(ink))
    , m_pulse(new OnScreenTimer(this, OnScreenTimer::kMinimumIntervalMs, [this] { update(symbolRect()); }))
{
    setFixedSize(diameter, diameter);
    m_pulse->setWanted(m_pulsing);
}

bool PulsingSymbol::animating() const
{
    return m_pulse->running();
}

QRect PulsingSymbol::symbolRect() const
{
    // A pixel more on each edge for the glyph's antialiased rim.
    return symbolBox().toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRectF PulsingSymbol::symbolBox() const
{
    const qreal inset = (width() - m_symbolBox) / 2.0;
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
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
    m_pulse->setWanted(pulsing);
    update();
}

void PulsingSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_disc());
    painter.drawEllipse(QRectF(rect()));
    if (animating())
        painter.setOpacity(opacityAt(m_pulse->elapsedMs()));
    const QRect area = symbolRect();
    painter.drawPixmap(area.topLeft(), glyph(area.size()));
}

const QPixmap& PulsingSymbol::glyph(const QSize& size)
{
    // Laying out the glyph costs more than the rest of a frame: it is drawn once for each
    // symbol, colour and size, and the frames only copy it.
    const qreal ratio = devicePixelRatioF();
    const QColor ink = m_ink();
    if (m_glyph.isNull() || m_glyphSymbol != m_symbol || m_glyphInk != ink || m_glyph.devicePixelRatio() != ratio
        || m_glyph.deviceIndependentSize() != QSizeF(size)) {
        m_glyph = QPixmap(size * ratio);
        m_glyph.setDevicePixelRatio(ratio);
        m_glyph.fill(Qt::transparent);
        QPainter painter(&m_glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, symbolBox().translated(-symbolRect().topLeft()), m_symbol, ink);
        m_glyphSymbol = m_symbol;
        m_glyphInk = ink;
    }
    return m_glyph;
}

} // namespace quillon
