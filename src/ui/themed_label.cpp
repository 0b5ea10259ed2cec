/*
 * Lays out and paints a label in one of three modes. The plain mode leaves sizing and painting to
 * QLabel, while the elided and wrapped modes measure and draw the text themselves. For these two,
 * lines() decides what is shown: the wrapped height counts its lines and painting draws them, so
 * at one width the room asked for and the text drawn agree. The colour is kept as a function, and
 * its result is copied into the palette when it is set and at each appearance change; painting
 * reads it from there.
 */
#include "ui/themed_label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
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
    // The label is the connection's context object, so the connection ends with it and the lambda
    // never runs on a destroyed label.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { applyColor(); });
}

void ThemedLabel::setColor(std::function<QColor()> color)
{
    m_color = std::move(color);
    applyColor();
}

void ThemedLabel::setElided(bool elided)
{
    setMode(elided ? Mode::elided : Mode::label);
}

void ThemedLabel::setWrapped(int maxLines)
{
    m_maxLines = maxLines;
    setMode(Mode::wrapped);
}

void ThemedLabel::setMode(Mode mode)
{
    m_mode = mode;
    if (mode != Mode::label)
        setWordWrap(false); // the label's own wrapping would ask for the longest word's width
    QSizePolicy policy = sizePolicy();
    // The flag follows the mode both ways: a label that leaves wrapped mode has to stop telling
    // layouts that its height depends on its width.
    policy.setHeightForWidth(mode == Mode::wrapped);
    setSizePolicy(policy);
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

// Plain mode splits at the text's own line breaks and ignores the width. Elided mode gives exactly
// one entry, even for an empty text, and paintEvent relies on that when it takes the front.
QStringList ThemedLabel::lines(int width) const
{
    if (m_mode == Mode::label)
        return text().split(QLatin1Char('\n'));
    if (m_mode == Mode::elided)
        return { fontMetrics().elidedText(oneLine(text()), Qt::ElideRight, width) };
    return wrap(text(), font(), width, m_maxLines);
}

QStringList ThemedLabel::wrap(const QString& text, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    QString paragraphs = text;
    // QTextLayout breaks lines at the separator character, not at '\n'. One character replaces
    // one, so positions found in the layout also fit the original text, which the last line below
    // is cut from.
    paragraphs.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(paragraphs, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        // With maxLines 2 and room enough, "a\nb\nc" becomes "a" and "b c": the last line joins
        // all that remains, later paragraphs included, and gets its "…" only if that is too wide.
        // With maxLines 0 this branch is never taken.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The last line allowed takes the rest, cut where the room ends.
            lines << metrics.elidedText(oneLine(text.mid(line.textStart())).trimmed(), Qt::ElideRight, width);
            break;
        }
        // The line's range can include the separator that closed it and trailing spaces, which
        // would otherwise be drawn or shift right-aligned text.
        QString shown = paragraphs.mid(line.textStart(), line.textLength());
        shown.remove(QChar::LineSeparator);
        lines << shown.trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize ThemedLabel::sizeHint() const
{
    if (m_mode == Mode::label)
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    // Whole pixels that hold the text's fractional width, so it is never cut for a rounding.
    int width = 0;
    // Wrapped mode takes the widest paragraph, the width at which none has to wrap; elided mode
    // takes the whole text on one line. An advance of 52.3 gives 53 + 1 = 54.
    for (const QString& paragraph : text().split(QLatin1Char('\n')))
        width = std::max(width, static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(
                                    m_mode == Mode::elided ? oneLine(text()) : paragraph)))
                                    + 1);
    // heightForWidth takes a width with margins and returns a height with margins. They come off
    // here because the return adds them for both modes.
    const int height = m_mode == Mode::elided ? fontMetrics().height() : heightForWidth(width + margins.left() + margins.right())
                                                                            - margins.top() - margins.bottom();
    return { width + margins.left() + margins.right(), height + margins.top() + margins.bottom() };
}

QSize ThemedLabel::minimumSizeHint() const
{
    if (m_mode == Mode::label)
        return QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(m_mode == Mode::elided ? QStringLiteral("…") : QStringLiteral("W…"));
    return { width + margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom() };
}

bool ThemedLabel::hasHeightForWidth() const
{
    return m_mode == Mode::wrapped || QLabel::hasHeightForWidth();
}

int ThemedLabel::heightForWidth(int width) const
{
    if (m_mode != Mode::wrapped)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const auto count = static_cast<int>(lines(width - margins.left() - margins.right()).size());
    // An empty result still holds one line's height. Three lines at a spacing of 18 with no
    // margins give 54, and paintEvent steps down by the same spacing.
    return std::max(count, 1) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

void ThemedLabel::paintEvent(QPaintEvent* event)
{
    if (m_mode == Mode::label) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    if (m_mode == Mode::elided) {
        painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, lines(area.width()).front());
        return;
    }
    const int horizontal = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
    const int spacing = fontMetrics().lineSpacing();
    int top = area.top();
    for (const QString& line : lines(area.width())) {
        painter.drawText(QRect(area.left(), top, area.width(), spacing), horizontal | Qt::AlignTop | Qt::TextSingleLine, line);
        top += spacing;
    }
}

void ThemedLabel::applyColor()
{
    QPalette palette = this->palette();
    // Without a colour group this sets the active, inactive and disabled colours alike, so
    // disabling the label does not change its colour.
    palette.setColor(QPalette::WindowText, m_color());
    setPalette(palette);
}

} // namespace quillon
