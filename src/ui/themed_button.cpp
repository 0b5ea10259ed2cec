/*
 * Measures and paints a push button from a plain value, Face, which holds the look of one state.
 * The widget keeps the settings and packs them, with Qt's own enabled and down flags, into a fresh
 * Face for each size hint and each paint, so theme colours are asked at that moment and none is
 * stored. Measuring and painting share the same metrics, font and rule for showing text. A change
 * to one of them has to reach both, or labels outgrow their box or sit off centre.
 */
#include "ui/themed_button.h"

#include "ui/symbols.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quillon {
namespace {

struct Metrics {
    int height;
    int padding;
    int symbol;
};

Metrics metrics(ThemedButton::Size size)
{
    switch (size) {
    case ThemedButton::Size::small: return { 20, 8, 13 };
    case ThemedButton::Size::toolbar: return { 28, 5, 20 };
    case ThemedButton::Size::regular: break;
    }
    return { 26, 12, 16 };
}

constexpr int kSymbolGap = 5;

bool showsText(const ThemedButton::Face& face)
{
    return face.size != ThemedButton::Size::toolbar && !face.text.isEmpty();
}

QFont textFont(const ThemedButton::Face& face)
{
    // An explicit role wins over the small size's own 11 pixels, so a small button with a role
    // takes that role's size. The heavier weight of a prominent button applies either way.
    QFont font = Theme::font(face.textRole.value_or(FontRole::body));
    if (face.size == ThemedButton::Size::small && !face.textRole)
        font.setPixelSize(11); // the small controls' own size, between callout and caption
    if (face.style == ThemedButton::Style::prominent)
        font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QSize ThemedButton::Face::sizeHint() const
{
    // A regular bordered button with a symbol and a text 40 pixels wide needs 16 + 5 + 40 = 61,
    // plus 12 on each side: 85 by 26. Borderless halves the padding and comes to 73.
    const Metrics m = metrics(size);
    int label = 0;
    if (!symbol.empty())
        label += m.symbol;
    if (showsText(*this)) {
        if (label > 0)
            label += kSymbolGap;
        label += QFontMetrics(textFont(*this)).horizontalAdvance(text);
    }
    // The minimum covers symbol, gap and text together, before the padding is added.
    label = std::max(label, minimumLabelWidth);
    const int padding = style == Style::borderless ? m.padding / 2 : m.padding;
    return { label + 2 * padding, m.height };
}

void ThemedButton::Face::paint(QPainter& painter, const QRectF& box) const
{
    // The painter may be an item view's, with rows still to draw, so the opacity, font and pen set
    // here are undone by the restore at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter.setOpacity(0.35);

    const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = size == Size::small ? 5 : 6;
    QColor fill = Qt::transparent;
    switch (style) {
    case Style::prominent:
        fill = tint;
        if (down)
            fill = fill.darker(120);
        break;
    case Style::bordered:
        fill = Theme::controlFill();
        // Pressing doubles the fill's opacity, say from 0.1 to 0.2; the cap keeps it within the 0
        // to 1 that setAlphaF accepts.
        if (down)
            fill.setAlphaF(std::min(1.0f, fill.alphaF() * 2));
        break;
    case Style::borderless:
        // The hovered flag is cleared only when the pointer leaves, so a button disabled under the
        // pointer still has it set; asking for enabled as well keeps it from lighting up.
        if (down || (hovered && enabled))
            fill = Theme::controlFill();
        break;
    }
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(frame, radius, radius);
        painter.fillPath(path, fill);
    }

    const Metrics m = metrics(size);
    const QFont font = textFont(*this);
    const int textWidth = showsText(*this) ? QFontMetrics(font).horizontalAdvance(text) : 0;
    int content = textWidth;
    if (!symbol.empty())
        content += m.symbol + (textWidth > 0 ? kSymbolGap : 0);
    // Symbol and text are centred as one block: 61 pixels of content in a box 100 wide start 19.5
    // from its left edge.
    qreal x = box.left() + (box.width() - content) / 2.0;
    if (!symbol.empty()) {
        Symbols::draw(painter, QRectF(x, box.top() + (box.height() - m.symbol) / 2.0, m.symbol, m.symbol), symbol, ink);
        x += m.symbol + kSymbolGap;
    }
    if (textWidth > 0) {
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    painter.restore();
}

ThemedButton::ThemedButton(Style style, Size size, const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_size(size)
    , m_tint(&Theme::accent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

void ThemedButton::setSymbol(const std::string& name)
{
    if (name == m_symbol)
        return;
    m_symbol = name;
    updateGeometry();
    update();
}

// Needs a callable function: face() calls it without a check for every style, and an empty
// std::function throws. An empty ink, by contrast, means the default colour.
void ThemedButton::setTint(std::function<QColor()> tint)
{
    m_tint = std::move(tint);
    update();
}

void ThemedButton::setInk(std::function<QColor()> ink)
{
    m_ink = std::move(ink);
    update();
}

// The order decides: prominent is white whatever setInk gave, then comes the ink that was set, and
// only then the default, which is the quieter secondary colour for a borderless toolbar button.
QColor ThemedButton::ink() const
{
    if (m_style == Style::prominent)
        return Qt::white;
    if (m_ink)
        return m_ink();
    return m_size == Size::toolbar && m_style == Style::borderless ? Theme::secondaryText() : Theme::primaryText();
}

void ThemedButton::setMinimumLabelWidth(int width)
{
    m_minimumLabelWidth = width;
    updateGeometry();
}

void ThemedButton::setTextRole(FontRole role)
{
    m_textRole = role;
    updateGeometry();
    update();
}

ThemedButton::Face ThemedButton::face() const
{
    Face face;
    face.style = m_style;
    face.size = m_size;
    face.text = text();
    face.symbol = m_symbol;
    face.tint = m_tint();
    face.ink = ink();
    face.textRole = m_textRole;
    face.minimumLabelWidth = m_minimumLabelWidth;
    face.enabled = isEnabled();
    face.down = isDown();
    face.hovered = m_hovered;
    return face;
}

QSize ThemedButton::sizeHint() const
{
    return face().sizeHint();
}

void ThemedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    face().paint(painter, QRectF(rect()));
}

void ThemedButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ThemedButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace quillon
