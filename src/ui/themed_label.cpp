#include "ui/themed_label.h"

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

void ThemedLabel::applyColor()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_color());
    setPalette(palette);
}

} // namespace quillon
