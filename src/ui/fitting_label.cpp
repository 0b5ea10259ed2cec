#include "ui/fitting_label.h"

#include <QFontMetrics>

#include <cmath>

namespace quillon {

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
    m_text = text;
    setAccessibleName(text);
    fit();
}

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
    const QString shown = m_maxLines == 1 && width() > 0
        ? QFontMetrics(font).elidedText(m_text, Qt::ElideRight, width())
        : m_text;
    if (shown != text())
        QLabel::setText(shown);
}

} // namespace quillon
