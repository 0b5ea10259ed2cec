#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

class QPainter;

namespace quillon {

// The one table from the system symbol names the views use to glyphs of the Material Icons
// font. Every view draws its symbols through here.
class Symbols {
public:
    // The glyph's code point; none for a name the table does not know.
    static std::optional<char32_t> codepoint(std::string_view name);
    // The glyph as text in the symbol font; empty for an unknown name.
    static QString glyph(std::string_view name);
    // The symbol font (loaded once) at a size in points.
    static QFont font(qreal pixelSize);
    // Draws the symbol centred in `box`, its glyph as tall as the box's smaller side.
    static void draw(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color);
    // The box of a symbol set in a text style of that pixel size (a symbol "in the callout font").
    static int box(qreal fontPixelSize);
    // Every name of the table, for checks of the font.
    static std::vector<std::string_view> names();
};

} // namespace quillon
