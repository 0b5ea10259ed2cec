/*
 * Shows a text in a limited number of lines, first by shrinking the font and then, if that is not
 * enough, by cutting the last line. Each new text or size runs fit(), which picks the font, caps
 * the height and hands QLabel the text to show. It starts again from the kept whole text and the
 * original font, so a label that grows gets back its size and its words.
 */
#include "ui/fitting_label.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace quillon {
namespace {

// `text` as it wraps to `width`, when it takes more than `maxLines` lines: the lines before the
// last shown as they wrap, the last one holding the rest shortened with "…". Otherwise none.
std::optional<QString> cutToLines(QString text, const QFont& font, int width, int maxLines)
{
    // QTextLayout lays out a single paragraph, in which a line separator, not a newline, forces a
    // break.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> lines; // start, length
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line is asked for its length, as it decides how much
        // text the line takes.
        line.setLineWidth(width);
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (static_cast<int>(lines.size()) <= maxLines)
        return std::nullopt;
    QStringList shown;
    for (int i = 0; i + 1 < maxLines; ++i)
        shown << text.mid(lines[static_cast<size_t>(i)].first, lines[static_cast<size_t>(i)].second).trimmed();
    // The rest becomes one line, so the breaks left in it turn into spaces before it is shortened.
    const QString rest = text.mid(lines[static_cast<size_t>(maxLines - 1)].first).replace(QChar::LineSeparator, QLatin1Char(' '));
    shown << QFontMetrics(font).elidedText(rest.trimmed(), Qt::ElideRight, width);
    return shown.join(QLatin1Char('\n'));
}

} // namespace

FittingLabel::FittingLabel(const QFont& font, int maxLines, qreal minimumScale, QWidget* parent)
    : QLabel(parent)
    , m_font(font)
    , m_maxLines(maxLines)
    , m_minimumScale(minimumScale)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(font);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FittingLabel::setText(const QString& text)
{
    // Fitting measures the text at every size down to the smallest: a page refreshed at every
    // change of its models would measure its titles again ten times a second.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    fit();
}

// Tries each whole pixel size from the largest down and takes the first that fits. 30 pixels at a
// minimum scale of 0.75 give 22.5, so 23 is the smallest. The font must be set in pixels, since
// pixelSize() is -1 for one set in points.
QFont FittingLabel::fittedFont(int width) const
{
    QFont font = m_font;
    if (width <= 0)
        return font;
    const int largest = m_font.pixelSize();
    const int smallest = static_cast<int>(std::ceil(largest * m_minimumScale));
    for (int size = largest; size >= smallest; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, m_text);
        // The width counts too: word wrap does not break a long word, which then sticks out
        // although the number of lines is right.
        if (needed.height() <= metrics.lineSpacing() * m_maxLines && needed.width() <= width)
            return font;
    }
    font.setPixelSize(smallest);
    return font;
}

int FittingLabel::heightForWidth(int width) const
{
    const QFont font = fittedFont(width);
    const QFontMetrics metrics(font);
    const int needed = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, m_text).height();
    return std::min(needed, metrics.lineSpacing() * m_maxLines);
}

QSize FittingLabel::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout make the label narrower than its text, which then shrinks
    // or is cut.
    return { 0, heightForWidth(width()) };
}

void FittingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FittingLabel::fit()
{
    const QFont font = fittedFont(width());
    if (font != this->font()) {
        setFont(font);
        updateGeometry();
    }
    setMaximumHeight(QFontMetrics(font).lineSpacing() * m_maxLines);
    const QString shown = width() > 0 ? cutToLines(m_text, font, width(), m_maxLines).value_or(m_text) : m_text;
    // Calls the base class, because this class's own setText would take the shortened text for the
    // whole one.
    if (shown != text())
        QLabel::setText(shown);
}

} // namespace quillon
