/*
 * Draws one named symbol in a fixed square and asks its colour function again at each paint, so a
 * plain repaint is enough to recolour it.
 */
#include "ui/symbol_label.h"

#include "ui/symbols.h"
#include "ui/theme.h"

#include <QPainter>

namespace quillon {

SymbolLabel::SymbolLabel(std::string symbol, int size, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_color(std::move(color))
{
    setFixedSize(size, size);
}

void SymbolLabel::setSymbol(std::string symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = std::move(symbol);
    update();
}

void SymbolLabel::setColor(std::function<QColor()> color)
{
    const bool same = Theme::sameNow(m_color, color);
    // Stored even when both give the same colour now, as they may differ under the other
    // appearance.
    m_color = std::move(color);
    if (!same)
        update();
}

void SymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Symbols::draw(painter, QRectF(rect()), m_symbol, m_color());
}

} // namespace quillon
