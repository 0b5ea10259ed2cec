#include "ui/symbol_disc.h"

#include "ui/symbols.h"

#include <QPainter>

#include <algorithm>

namespace quillon {
namespace {

// The symbol's parts that light up in turn: the leading half (the speaker), then each further
// quarter (its waves).
constexpr int kLayers = 3;
constexpr int kCycleMs = 1200;
constexpr double kDimOpacity = 0.35;

} // namespace

SymbolDisc::SymbolDisc(int diameter, std::function<QColor()> disc, int symbolSize, QWidget* parent)
    : QWidget(parent)
    , m_disc(std::move(disc))
    , m_symbolSize(symbolSize)
    , m_color([] { return QColor(Qt::white); })
{
    setFixedSize(diameter, diameter);
    m_cycle.setStartValue(0.0);
    m_cycle.setEndValue(1.0);
    m_cycle.setDuration(kCycleMs);
    m_cycle.setLoopCount(-1);
    // Redrawn only when another part lights up, not at every frame of the animation.
    connect(&m_cycle, &QVariantAnimation::valueChanged, this, [this] {
        if (litLayer() != m_drawnLayer)
            update();
    });
}

void SymbolDisc::setSymbol(const std::string& symbol, std::function<QColor()> color)
{
    m_symbol = symbol;
    m_color = std::move(color);
    update();
}

void SymbolDisc::setLayered(bool layered)
{
    if (layered == m_layered)
        return;
    m_layered = layered;
    runCycle();
    update();
}

void SymbolDisc::showEvent(QShowEvent*)
{
    m_shown = true;
    runCycle();
}

void SymbolDisc::hideEvent(QHideEvent*)
{
    m_shown = false;
    runCycle();
}

void SymbolDisc::runCycle()
{
    if (m_shown && m_layered)
        m_cycle.start();
    else
        m_cycle.stop();
}

int SymbolDisc::litLayer() const
{
    return std::min(kLayers - 1, static_cast<int>(m_cycle.currentValue().toDouble() * kLayers));
}

void SymbolDisc::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_disc());
    painter.drawEllipse(QRectF(rect()));

    const QRectF box((width() - m_symbolSize) / 2.0, (height() - m_symbolSize) / 2.0, m_symbolSize, m_symbolSize);
    if (!animating()) {
        m_drawnLayer = -1;
        Symbols::draw(painter, box, m_symbol, m_color());
        return;
    }
    painter.setOpacity(kDimOpacity);
    Symbols::draw(painter, box, m_symbol, m_color());
    const int lit = litLayer();
    m_drawnLayer = lit;
    const double reach = 0.5 + 0.5 * lit / (kLayers - 1);
    painter.setOpacity(1);
    painter.setClipRect(QRectF(box.left(), box.top(), box.width() * reach, box.height()));
    Symbols::draw(painter, box, m_symbol, m_color());
}

} // namespace quillon
