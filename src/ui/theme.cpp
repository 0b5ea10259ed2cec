/*
 * Keeps one appearance for the whole process, dark or light, and supplies the colours, gradients
 * and fonts to paint with. The dynamic colours choose between two values at each call, while the
 * plain colours, gradients and font sizes are the same in both appearances. setAppearance() stores
 * the new value before it builds the palette from these colours, and signals and repaints only on
 * a real change. A returned colour is a plain copy that does not follow a later switch, so it
 * should be asked for again at each paint.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QWidget>

#include <atomic>

namespace quillon {
namespace {

// Atomic, so a read from another thread is well defined. setAppearance() also touches the
// application and its widgets, and so belongs on the GUI thread.
std::atomic<Appearance> g_appearance { Appearance::light };

// The one constructor of plain sRGB entries (opacity 1).
QColor srgb(double red, double green, double blue)
{
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Both values of one colour. The choice is made in resolve() at each call, so a switch of
// appearance needs no table rebuilt.
struct DynamicColor {
    QColor dark;
    QColor light;

    QColor resolve() const { return g_appearance.load() == Appearance::dark ? dark : light; }
};

} // namespace

// Serves as the sender of appearanceChanged(), since a signal needs an object; the appearance
// itself is kept outside it.
Theme& Theme::instance()
{
    static Theme theme;
    return theme;
}

Appearance Theme::appearance()
{
    return g_appearance.load();
}

void Theme::setAppearance(Appearance appearance)
{
    // exchange() stores the new value and returns the previous one, so the palette and the slots
    // below already see the new appearance.
    const bool changed = g_appearance.exchange(appearance) != appearance;
    // Done even without a change: a first call with light, which is also the starting value, must
    // still install the palette.
    QApplication::setPalette(palette());
    if (!changed)
        return;
    emit instance().appearanceChanged();
    // Painted colours are read at paint time, so a repaint of every window recolours them all.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->update();
}

QPalette Theme::palette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, windowMaterial());
    palette.setColor(QPalette::ToolTipBase, windowMaterial());
    palette.setColor(QPalette::Base, windowBackground());
    palette.setColor(QPalette::Button, windowBackground());
    // These roles get a slightly translucent colour, with opacity 0.88 in dark and 0.86 in light.
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText })
        palette.setColor(role, primaryText());
    palette.setColor(QPalette::PlaceholderText, secondaryText());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Scroll bar and frame shading.
    const bool dark = appearance() == Appearance::dark;
    palette.setColor(QPalette::Light, dark ? QColor(70, 72, 84) : QColor(255, 255, 255));
    palette.setColor(QPalette::Midlight, dark ? QColor(55, 57, 68) : QColor(232, 234, 240));
    palette.setColor(QPalette::Mid, dark ? QColor(45, 47, 56) : QColor(200, 202, 210));
    palette.setColor(QPalette::Dark, dark ? QColor(25, 26, 32) : QColor(160, 162, 170));
    palette.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : QColor(120, 120, 130));
    return palette;
}

namespace {

// The order must match the rows of the table in resolved(), which are picked by number: cardFill
// is 3 and takes the fourth row. A new entry needs its row at the same place.
enum class Dynamic { accent, green, windowBackground, cardFill, cardBorder, primaryText, secondaryText, material,
                     separator, windowMaterial, controlFill };
// Bound in the same way to the table in plain().
enum class Plain { cyan, blue, violet, red, amber };

// Made once, on first use; the dark value first.
QColor resolved(Dynamic entry)
{
    static const DynamicColor table[] = {
        { srgb(0.3, 0.85, 0.95), srgb(0, 0.52, 0.72) },                                // accent
        { srgb(0.2, 0.84, 0.45), srgb(0.05, 0.62, 0.28) },                             // green
        { srgb(0.03, 0.04, 0.09), srgb(0.94, 0.96, 1.0) },                             // windowBackground
        { withOpacity(Qt::white, 0.06), withOpacity(Qt::white, 0.78) },                // cardFill
        { withOpacity(Qt::white, 0.09), withOpacity(srgb(0.07, 0.08, 0.2), 0.08) },    // cardBorder
        { withOpacity(Qt::white, 0.88), withOpacity(Qt::black, 0.86) },                // primaryText
        { withOpacity(Qt::white, 0.55), withOpacity(Qt::black, 0.5) },                 // secondaryText
        { withOpacity(srgb(0.16, 0.17, 0.22), 0.35), withOpacity(Qt::white, 0.4) },    // material
        { withOpacity(Qt::white, 0.1), withOpacity(Qt::black, 0.1) },                  // separator
        { srgb(0.07, 0.08, 0.12), srgb(0.89, 0.91, 0.96) },                            // windowMaterial
        { withOpacity(Qt::white, 0.14), withOpacity(Qt::black, 0.07) },                // controlFill
    };
    return table[static_cast<size_t>(entry)].resolve();
}

QColor plain(Plain entry)
{
    // One value for both appearances: cyan equals the dark accent and stays so in light, where the
    // accent changes.
    static const QColor table[] = {
        srgb(0.3, 0.85, 0.95), // cyan
        srgb(0.12, 0.55, 1),   // blue
        srgb(0.62, 0.38, 1),   // violet
        srgb(1, 0.31, 0.36),   // red
        srgb(1, 0.62, 0.2),    // amber
    };
    return table[static_cast<size_t>(entry)];
}

} // namespace

QColor Theme::accent() { return resolved(Dynamic::accent); }
QColor Theme::green() { return resolved(Dynamic::green); }
QColor Theme::windowBackground() { return resolved(Dynamic::windowBackground); }
QColor Theme::cardFill() { return resolved(Dynamic::cardFill); }
QColor Theme::cardBorder() { return resolved(Dynamic::cardBorder); }
QColor Theme::primaryText() { return resolved(Dynamic::primaryText); }
QColor Theme::secondaryText() { return resolved(Dynamic::secondaryText); }
QColor Theme::material() { return resolved(Dynamic::material); }
QColor Theme::separator() { return resolved(Dynamic::separator); }
QColor Theme::windowMaterial() { return resolved(Dynamic::windowMaterial); }
QColor Theme::controlFill() { return resolved(Dynamic::controlFill); }

QColor Theme::withOpacity(QColor color, double opacity)
{
    // The qualifier selects the free function above; without it the call would find this member
    // again and recurse without end.
    return quillon::withOpacity(std::move(color), opacity);
}

QColor Theme::blend(const QColor& from, const QColor& to, double mix)
{
    // A mix of 0 gives the first colour and 1 the second; 0.25 between 0.2 and 0.6 gives 0.2 + 0.4
    // * 0.25 = 0.3. Opacity is mixed too. The mix is not clamped, so the caller must keep it
    // between 0 and 1.
    const auto channel = [mix](float a, float b) { return static_cast<float>(a + (b - a) * mix); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), channel(from.alphaF(), to.alphaF()));
}

QColor Theme::cyan() { return plain(Plain::cyan); }
QColor Theme::blue() { return plain(Plain::blue); }
QColor Theme::violet() { return plain(Plain::violet); }
QColor Theme::red() { return plain(Plain::red); }
QColor Theme::amber() { return plain(Plain::amber); }

namespace {

// In object-bounding coordinates, so one value fills any shape corner to corner.
QLinearGradient diagonal(const QColor& start, const QColor& end)
{
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    return gradient;
}

} // namespace

const QLinearGradient& Theme::blueVioletGradient()
{
    // Made on first use and shared by reference; its colours do not depend on the appearance, so
    // it never needs renewing.
    static const QLinearGradient gradient = diagonal(srgb(0.10, 0.45, 0.95), srgb(0.45, 0.30, 0.95));
    return gradient;
}

const QLinearGradient& Theme::greenBlueGradient()
{
    static const QLinearGradient gradient = diagonal(srgb(0.05, 0.62, 0.45), srgb(0.10, 0.50, 0.85));
    return gradient;
}

QFont Theme::font(FontRole role, QFont::Weight weight)
{
    int size = 13;
    switch (role) {
    case FontRole::title2: size = 17; break;
    case FontRole::title3: size = 15; break;
    case FontRole::headline:
        size = 13;
        // Normal counts as "not told", so a headline asked for in Normal also comes out as
        // DemiBold, while Medium or Bold is kept.
        if (weight == QFont::Normal)
            weight = QFont::DemiBold; // the headline style is semibold unless told otherwise
        break;
    case FontRole::body: size = 13; break;
    case FontRole::callout: size = 12; break;
    case FontRole::subheadline: size = 11; break;
    case FontRole::caption: size = 10; break;
    case FontRole::caption2: size = 10; break; // the desktop's second caption is as large as its first
    }
    // Family and style come from the application's font; the pixel size replaces whatever size it
    // had.
    QFont font = QApplication::font();
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

// Tells a widget whether a new colour function would change what is on screen. Functions cannot be
// compared, so their present results are, and the answer holds only for the current appearance.
bool Theme::sameNow(const std::function<QColor()>& a, const std::function<QColor()>& b)
{
    // Calling an empty std::function throws, so these are settled first: two empty ones are the
    // same, one alone is a difference.
    if (!a || !b)
        return !a && !b;
    // rgba() has 8 bits per channel and includes opacity, so a change of opacity alone counts as a
    // difference.
    return a().rgba() == b().rgba();
}

} // namespace quillon
