/*
 * Measures and draws a symbol and a text as one line, centred in what the padding leaves.
 * sizeHint() and paint() take their widths from the same two helpers, so the size asked for
 * matches what is drawn. The colours are functions called at each paint, so a repaint is enough to
 * pick up a change in them.
 */
#include "ui/label_art.h"

#include "ui/symbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quillon {
namespace {

int symbolSide(const LabelArt& art)
{
    if (art.symbol.empty())
        return 0;
    // An explicit box wins over the font's. The font must be sized in pixels for the fallback,
    // since pixelSize() is -1 for one sized in points.
    return art.symbolBox > 0 ? art.symbolBox : Symbols::box(art.font.pixelSize());
}

int textWidth(const LabelArt& art)
{
    return art.text.isEmpty() ? 0 : QFontMetrics(art.font).horizontalAdvance(art.text);
}

} // namespace

QSize LabelArt::sizeHint() const
{
    const int symbolWidth = symbolSide(*this);
    const int text = textWidth(*this);
    // The gap counts only between two parts: a symbol of 16 and a text of 40 with a gap of 6 make
    // 62, the symbol alone 16.
    const int width = symbolWidth + text + (symbolWidth > 0 && text > 0 ? gap : 0);
    const int height = std::max(symbolWidth, text > 0 ? QFontMetrics(font).height() : 0);
    return { width + padding.left() + padding.right(), height + padding.top() + padding.bottom() };
}

void LabelArt::paint(QPainter& painter, const QRectF& box) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (capsule) {
        QPainterPath path;
        const qreal radius = box.height() / 2;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, capsule());
    }
    const QColor color = ink ? ink() : QColor(Qt::black);
    const int symbolWidth = symbolSide(*this);
    const int text = textWidth(*this);
    const int content = symbolWidth + text + (symbolWidth > 0 && text > 0 ? gap : 0);
    // Centred in what the padding leaves.
    const QRectF inner = box.marginsRemoved(QMarginsF(padding));
    qreal x = inner.center().x() - content / 2.0;
    if (symbolWidth > 0) {
        Symbols::draw(painter, QRectF(x, inner.center().y() - symbolWidth / 2.0, symbolWidth, symbolWidth), symbol,
                      color);
        x += symbolWidth + gap;
    }
    if (text > 0) {
        painter.setFont(font);
        painter.setPen(color);
        // One pixel wider than measured, as a margin against clipping the last glyph.
        painter.drawText(QRectF(x, inner.top(), text + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         this->text);
    }
    painter.restore();
}

} // namespace quillon
