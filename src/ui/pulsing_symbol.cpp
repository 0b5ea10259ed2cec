#include "ui/pulsing_symbol.h"

#include "ui/on_screen_timer.h"
#include "ui/opaque_layer.h"
#include "ui/symbols.h"

#include <QPainter>

#include <cmath>

namespace quillon {
namespace {

constexpr int kPulseMs = 1600;
constexpr double kDepth = 0.65; // the opacity goes down to 1 - kDepth
// A frame comes each time the opacity has moved by an eighth of the way: often while it changes
// fast, seldom near the ends. 16 frames a pulse (10 a second), a step of 0.081, where frames at an
// even 30 a second would step by 0.043 in the middle of the fade and by almost nothing at its
// ends. Each frame is a wake-up of the program, which costs far more than its painting.
constexpr int kStepsPerFade = 8;

// How far into the fade `ms` is, from 0 (fully opaque) to 1 (faded most), and whether it is
// fading out (true) or back in.
double fadeAt(qint64 ms)
{
    const double phase = static_cast<double>(ms % kPulseMs) / kPulseMs;
    return 0.5 - 0.5 * std::cos(2 * M_PI * phase);
}

// The symbol's opacity `ms` into the pulse: from 1 down to 0.35 and back.
double opacityAt(qint64 ms)
{
    return 1 - kDepth * fadeAt(ms);
}

// Milliseconds from `ms` into the pulse to the moment the fade reaches its next step. A frame is
// taken to show the step nearest to it, as a timer may fire a little early or late.
int msToNextStep(qint64 ms)
{
    const double phase = static_cast<double>(ms % kPulseMs) / kPulseMs;
    const int at = static_cast<int>(std::lround(fadeAt(ms) * kStepsPerFade));
    // The phase in the first half at which the fade is `step` steps deep.
    const auto phaseOf = [](int step) { return std::acos(1 - 2.0 * step / kStepsPerFade) / (2 * M_PI); };
    double next = 0;
    if (phase < 0.5)
        next = at < kStepsPerFade ? phaseOf(at + 1) : 1 - phaseOf(kStepsPerFade - 1);
    else
        next = at > 0 ? 1 - phaseOf(at - 1) : 1 + phaseOf(1);
    return static_cast<int>(std::ceil((next - phase) * kPulseMs));
}

} // namespace

PulsingSymbol::PulsingSymbol(std::string symbol, int diameter, int symbolBox, std::function<QColor()> disc,
                             std::function<QColor()> ink, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_symbolBox(symbolBox)
    , m_disc(std::move(disc))
    , m_ink(std::move(ink))
    , m_pulse(new OnScreenTimer(this, OnScreenTimer::kMinimumIntervalMs, [this] { nextFrame(); }))
    , m_layer(new OpaqueLayer([this](QPainter& painter) { paintSymbol(painter); }, this))
{
    setFixedSize(diameter, diameter);
    m_layer->setGeometry(symbolRect());
    m_pulse->setWanted(m_pulsing);
}

void PulsingSymbol::nextFrame()
{
    m_layer->refresh();
    m_pulse->setIntervalMs(msToNextStep(m_pulse->elapsedMs()));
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
    m_layer->update();
}

void PulsingSymbol::setPulsing(bool pulsing)
{
    if (pulsing == m_pulsing)
        return;
    m_pulsing = pulsing;
    m_pulse->setWanted(pulsing);
    m_layer->update();
}

void PulsingSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_disc());
    painter.drawEllipse(QRectF(rect()));
}

void PulsingSymbol::paintSymbol(QPainter& painter)
{
    if (animating())
        painter.setOpacity(opacityAt(m_pulse->elapsedMs()));
    painter.drawPixmap(0, 0, glyph(m_layer->size()));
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
