/*
 * Paints a short key text centred on a rounded, faintly tinted chip, with arrow characters drawn
 * as symbols and the others as monospaced text. The size hint and the painting both take their
 * metrics from textFont, so the chip's height follows the font it draws with.
 */
#include "ui/key_chip.h"

#include "ui/symbols.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quillon {
namespace {

constexpr int kPaddingY = 4;
constexpr qreal kRadius = 6;

} // namespace

KeyChip::KeyChip(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Colours are read while painting, so a repaint is enough to take on the new appearance.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { update(); });
}

QFont KeyChip::textFont() const
{
    QFont font = Theme::font(FontRole::caption, QFont::DemiBold);
    font.setFamilies({ QStringLiteral("monospace") });
    // Lets Qt pick another fixed-pitch font where the named family is not found.
    font.setStyleHint(QFont::Monospace);
    return font;
}

QSize KeyChip::sizeHint() const
{
    return { kWidth, QFontMetrics(textFont()).height() + 2 * kPaddingY };
}

// Null means the character has no symbol; measuring and drawing both rely on that to choose the
// text path.
const char* KeyChip::arrowSymbol(QChar c)
{
    switch (c.unicode()) {
    case 0x2190: return "arrow.left";
    case 0x2191: return "arrow.up";
    case 0x2192: return "arrow.right";
    case 0x2193: return "arrow.down";
    default: return nullptr;
    }
}

void KeyChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, Theme::withOpacity(Theme::primaryText(), 0.08));
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const qreal arrow = metrics.height();
    // An arrow takes a square as wide as the line is high. The same measure serves the total and
    // each box below, which keeps the row centred: 20 wide in a chip of 60, it starts at 20.
    const auto advance = [&](QChar c) { return arrowSymbol(c) ? arrow : metrics.horizontalAdvance(c); };
    qreal width = 0;
    for (QChar c : m_text)
        width += advance(c);
    // One character at a time from the left edge of the centred text.
    qreal x = (this->width() - width) / 2;
    const qreal top = (height() - metrics.height()) / 2;
    painter.setFont(font);
    painter.setPen(Theme::primaryText());
    for (QChar c : m_text) {
        const QRectF box(x, top, advance(c), metrics.height());
        if (const char* symbol = arrowSymbol(c))
            Symbols::draw(painter, box, symbol, Theme::primaryText());
        else
            painter.drawText(box, Qt::AlignCenter, QString(c));
        x += box.width();
    }
}

} // namespace quillon
