#include "ui/symbol_disc.h"

#include "ui/on_screen_timer.h"
#include "ui/opaque_layer.h"
#include "ui/symbols.h"
#include "ui/theme.h"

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
    // Looked at a few times per part and redrawn only when another part lights up; the symbol
    // lies on a layer of its own, so that the disc and what lies under it are not repainted.
    , m_cycle(new OnScreenTimer(this, kCycleMs / kLayers / 4, [this] {
        if (litLayer() != m_drawnLayer)
            m_layer->refresh();
    }))
    , m_layer(new OpaqueLayer([this](QPainter& painter) { paintSymbol(painter); }, this))
{
    setFixedSize(diameter, diameter);
    // A little room around the symbol's box for strokes that reach past it.
    const int corner = (diameter - symbolSize) / 2 - 2;
    m_layer->setGeometry(corner, corner, symbolSize + 4, symbolSize + 4);
}

bool SymbolDisc::animating() const
{
    return m_cycle->running();
}

void SymbolDisc::setSymbol(const std::string& symbol, std::function<QColor()> color)
{
    // Rows set their look again at every refresh of the model: the same look repaints nothing.
    const bool same = symbol == m_symbol && Theme::sameNow(color, m_color);
    m_symbol = symbol;
    m_color = std::move(color);
    if (!same)
        m_layer->update();
}

void SymbolDisc::setLayered(bool layered)
{
    if (layered == m_layered)
        return;
    m_layered = layered;
    m_cycle->setWanted(layered);
    m_layer->update();
}

int SymbolDisc::litLayer() const
{
    const double phase = static_cast<double>(m_cycle->elapsedMs() % kCycleMs) / kCycleMs;
    return std::min(kLayers - 1, static_cast<int>(phase * kLayers));
}

void SymbolDisc::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_disc());
    painter.drawEllipse(QRectF(rect()));
}

void SymbolDisc::paintSymbol(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF((width() - m_symbolSize) / 2.0, (height() - m_symbolSize) / 2.0) - m_layer->pos(),
                     QSizeF(m_symbolSize, m_symbolSize));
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
    painter.setClipRect(QRectF(box.left(), box.top(), box.width() * reach, box.height()), Qt::IntersectClip);
    Symbols::draw(painter, box, m_symbol, m_color());
}

} // namespace quillon
