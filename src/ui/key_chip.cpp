#include "ui/key_chip.h"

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
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { update(); });
}

QFont KeyChip::textFont() const
{
    QFont font = Theme::font(FontRole::caption, QFont::DemiBold);
    font.setFamilies({ QStringLiteral("monospace") });
    font.setStyleHint(QFont::Monospace);
    return font;
}

QSize KeyChip::sizeHint() const
{
    return { kWidth, QFontMetrics(textFont()).height() + 2 * kPaddingY };
}

void KeyChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, Theme::withOpacity(Theme::primaryText(), 0.08));
    painter.setFont(textFont());
    painter.setPen(Theme::primaryText());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace quillon
