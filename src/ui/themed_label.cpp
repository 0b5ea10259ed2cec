#include "ui/themed_label.h"

#include <QPainter>

#include <cmath>

namespace quillon {

ThemedLabel::ThemedLabel(FontRole role, QFont::Weight weight, Tone tone, QWidget* parent)
    : ThemedLabel(role, weight, tone == Tone::primary ? &Theme::primaryText : &Theme::secondaryText, parent)
{
}

ThemedLabel::ThemedLabel(FontRole role, QFont::Weight weight, std::function<QColor()> color, QWidget* parent)
    : QLabel(parent)
    , m_color(std::move(color))
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(role, weight));
    applyColor();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { applyColor(); });
}

void ThemedLabel::setColor(std::function<QColor()> color)
{
    m_color = std::move(color);
    applyColor();
}

void ThemedLabel::setElided(bool elided)
{
    m_elided = elided;
    if (elided)
        setWordWrap(false);
    updateGeometry();
    update();
}

namespace {

// Line breaks from the outside (a phone's title) stay on the one line as spaces.
QString oneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return line;
}

} // namespace

QSize ThemedLabel::sizeHint() const
{
    if (!m_elided)
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    // Whole pixels that hold the text's fractional width, so it is never cut for a rounding.
    const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(oneLine(text())))) + 1;
    return { width + margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom() };
}

QSize ThemedLabel::minimumSizeHint() const
{
    if (!m_elided)
        return QLabel::minimumSizeHint();
    QSize size = sizeHint();
    size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("…")));
    return size;
}

void ThemedLabel::paintEvent(QPaintEvent* event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(oneLine(text()), Qt::ElideRight, area.width()));
}

void ThemedLabel::applyColor()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_color());
    setPalette(palette);
}

} // namespace quillon
