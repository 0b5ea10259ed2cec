/*
 * Draws a button as an optional symbol and a text on a filled capsule, and sizes it to that label.
 * The setters store the new value and ask for a repaint; ink and fill are functions called while
 * painting, so both must be set. sizeHint() and paintEvent() lay out the label from the same font,
 * symbol side and gap, and have to change together or the text no longer fits the capsule.
 */
#include "ui/capsule_button.h"

#include "ui/symbols.h"

#include <QFontMetrics>
#include <QPainter>

namespace quillon {
namespace {

constexpr int kSymbolGap = 5;

} // namespace

CapsuleButton::CapsuleButton(Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

void CapsuleButton::setLabel(const QString& text, const std::string& symbol)
{
    if (text == this->text() && symbol == m_symbol)
        return;
    setText(text);
    setAccessibleName(text);
    m_symbol = symbol;
    // The fixed size policy takes sizeHint() as it is, so the layout must be told that the label's
    // width may have changed.
    updateGeometry();
    update();
}

void CapsuleButton::setFill(std::function<QColor()> fill)
{
    m_look.fill = std::move(fill);
    update();
}

void CapsuleButton::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

QFont CapsuleButton::textFont() const
{
    return Theme::font(m_look.role, m_look.weight);
}

int CapsuleButton::symbolSize() const
{
    // As tall as the text's capitals and a little more, as a symbol beside text is.
    return QFontMetrics(textFont()).height();
}

QSize CapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    // The gap counts only with a symbol. With a line height of 16, a text 40 wide and paddings of
    // 10 and 4, the hint is 81 by 24 with a symbol and 60 by 24 without.
    const int symbol = m_symbol.empty() ? 0 : symbolSize() + kSymbolGap;
    return { symbol + metrics.horizontalAdvance(text()) + 2 * m_look.horizontalPadding,
             metrics.height() + 2 * m_look.verticalPadding };
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_dimmed ? 0.5 : 1.0);
    const QRectF shape = QRectF(rect());
    const qreal radius = shape.height() / 2;
    painter.setPen(Qt::NoPen);
    QColor fill = m_look.fill();
    // A pressed translucent fill gets denser, from an alpha of 0.15 to 0.27 for example, capped at
    // 1; an opaque one has no alpha left to gain and is darkened instead.
    if (isDown())
        fill = fill.alphaF() < 1 ? QColor::fromRgbF(fill.redF(), fill.greenF(), fill.blueF(),
                                                   std::min(1.0f, fill.alphaF() + 0.12f))
                                 : fill.darker(110);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);

    const QFont font = textFont();
    const QFontMetrics metrics(font);
    const QColor ink = m_look.ink();
    qreal x = m_look.horizontalPadding;
    if (!m_symbol.empty()) {
        const int side = symbolSize();
        Symbols::draw(painter, QRectF(x, (height() - side) / 2.0, side, side), m_symbol, ink);
        x += side + kSymbolGap;
    }
    painter.setFont(font);
    painter.setPen(ink);
    // drawText clips to its rectangle, so the extra pixel leaves room for rounding at the last
    // letter.
    painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(text()) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

} // namespace quillon
