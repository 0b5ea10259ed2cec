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

} // namespace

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

bool ThemedButton::showsText() const
{
    return m_size != Size::toolbar && !text().isEmpty();
}

void ThemedButton::setTextRole(FontRole role)
{
    m_textRole = role;
    updateGeometry();
    update();
}

QFont ThemedButton::textFont() const
{
    QFont font = Theme::font(m_textRole.value_or(FontRole::body));
    if (m_size == Size::small && !m_textRole)
        font.setPixelSize(11); // the small controls' own size, between callout and caption
    if (m_style == Style::prominent)
        font.setWeight(QFont::DemiBold);
    return font;
}

QSize ThemedButton::sizeHint() const
{
    const Metrics m = metrics(m_size);
    int label = 0;
    if (!m_symbol.empty())
        label += m.symbol;
    if (showsText()) {
        if (label > 0)
            label += kSymbolGap;
        label += QFontMetrics(textFont()).horizontalAdvance(text());
    }
    label = std::max(label, m_minimumLabelWidth);
    const int padding = m_style == Style::borderless ? m.padding / 2 : m.padding;
    return { label + 2 * padding, m.height };
}

void ThemedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.35);

    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = m_size == Size::small ? 5 : 6;
    QColor face = Qt::transparent;
    const QColor ink = this->ink();
    switch (m_style) {
    case Style::prominent:
        face = m_tint();
        if (isDown())
            face = face.darker(120);
        break;
    case Style::bordered:
        face = Theme::controlFill();
        if (isDown())
            face.setAlphaF(std::min(1.0f, face.alphaF() * 2));
        break;
    case Style::borderless:
        if (isDown() || (m_hovered && isEnabled()))
            face = Theme::controlFill();
        break;
    }
    if (face.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(frame, radius, radius);
        painter.fillPath(path, face);
    }

    const Metrics m = metrics(m_size);
    const QFont font = textFont();
    const int textWidth = showsText() ? QFontMetrics(font).horizontalAdvance(text()) : 0;
    int content = textWidth;
    if (!m_symbol.empty())
        content += m.symbol + (textWidth > 0 ? kSymbolGap : 0);
    qreal x = (width() - content) / 2.0;
    if (!m_symbol.empty()) {
        Symbols::draw(painter, QRectF(x, (height() - m.symbol) / 2.0, m.symbol, m.symbol), m_symbol, ink);
        x += m.symbol + kSymbolGap;
    }
    if (textWidth > 0) {
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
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
