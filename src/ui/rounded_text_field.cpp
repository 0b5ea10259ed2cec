/*
 * Styles a line edit with a style sheet built from the theme's colours, once at construction and
 * again at each appearance change.
 */
#include "ui/rounded_text_field.h"

#include "ui/theme.h"

namespace quillon {
namespace {

// Written as #AARRGGBB, since the default form would drop the opacity of the border and selection
// colours.
QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

} // namespace

RoundedTextField::RoundedTextField(const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    setFont(Theme::font(FontRole::body));
    setFixedHeight(24);
    applyColors();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, [this] { applyColors(); });
}

void RoundedTextField::applyColors()
{
    const bool dark = Theme::appearance() == Appearance::dark;
    setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 0 6px;"
                                 " background: %2; color: %3; selection-background-color: %4; }")
                      .arg(css(Theme::withOpacity(Theme::primaryText(), 0.22)),
                           css(dark ? Theme::withOpacity(Qt::white, 0.08) : QColor(Qt::white)),
                           css(Theme::primaryText()), css(Theme::withOpacity(Theme::accent(), 0.35))));
    // The style sheet sets no placeholder colour, so it goes in through a copy of the current
    // palette with that one role changed.
    QPalette palette = this->palette();
    palette.setColor(QPalette::PlaceholderText, Theme::secondaryText());
    setPalette(palette);
}

} // namespace quillon
