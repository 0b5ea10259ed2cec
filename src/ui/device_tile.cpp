/*
 * Draws a device's symbol centred on a rounded square of fixed size, in one of two colourings by
 * the selected flag. The setters return early on an unchanged value, so a card may set both at
 * every refresh without causing repaints.
 */
#include "ui/device_tile.h"

#include "ui/symbols.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quillon {
namespace {

constexpr int kSide = 42;
constexpr qreal kRadius = 12;
constexpr qreal kSymbolSize = 20;

} // namespace

DeviceTile::DeviceTile(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kSide, kSide);
}

void DeviceTile::setSymbol(std::string symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = std::move(symbol);
    update();
}

void DeviceTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void DeviceTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (m_selected)
        painter.fillPath(path, Theme::blueVioletGradient());
    else
        painter.fillPath(path, Theme::withOpacity(Theme::accent(), 0.14));
    const qreal box = Symbols::box(kSymbolSize);
    // The centre is taken from a QRectF, which gives exactly 21 for a side of 42 where QRect would
    // round to 20. A box of 24 would start at 9.
    const QRectF symbol(QRectF(rect()).center() - QPointF(box / 2, box / 2), QSizeF(box, box));
    Symbols::draw(painter, symbol, m_symbol, m_selected ? QColor(Qt::white) : Theme::accent());
}

} // namespace quillon
