#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QObject>

#include <functional>
#include <QPalette>

namespace quillon {

enum class Appearance { light, dark };

// Text styles by role, sized in points as the desktop's text styles are.
enum class FontRole { title2, title3, headline, body, callout, subheadline, caption, caption2 };

// The shared look: the palette, the two gradients and the text styles. Entries that follow the
// appearance hold both values and pick one each time they are asked, so painting code asks at
// every paint and a switch of the appearance needs nothing of the views but a repaint, which
// setAppearance asks of every window.
class Theme final : public QObject {
    Q_OBJECT
public:
    // The one notifier of appearance changes.
    static Theme& instance();

    // Process-wide; light until the app says otherwise. Setting it also gives the application
    // the matching palette, for the toolkit's own parts (scroll bars, menus, tool tips).
    static Appearance appearance();
    static void setAppearance(Appearance appearance);
    static QPalette palette();

    // Follow the appearance.
    static QColor accent();
    static QColor green();
    static QColor windowBackground();
    static QColor cardFill();
    static QColor cardBorder();
    // The desktop's own label, material and separator colours, which follow it too.
    static QColor primaryText();
    static QColor secondaryText();
    static QColor material(); // stand-in for the translucent blurred window material
    static QColor separator();
    static QColor windowMaterial(); // opaque: the sidebar and the menu-bar window stand on it
    static QColor controlFill(); // face of a bordered button

    // Plain sRGB, the same in both appearances.
    static QColor cyan();
    static QColor blue();
    static QColor violet();
    static QColor red();
    static QColor amber();

    // From the top-leading to the bottom-trailing corner of whatever shape they fill.
    static const QLinearGradient& blueVioletGradient();
    static const QLinearGradient& greenBlueGradient();

    static QFont font(FontRole role, QFont::Weight weight = QFont::Normal);

    // The colour at that opacity ("accent at opacity 0.14").
    static QColor withOpacity(QColor color, double opacity);
    // `from` turned towards `to` by `mix` (0 to 1), alpha too: a look that animates between two.
    static QColor blend(const QColor& from, const QColor& to, double mix);
    // Whether two colour functions give the same colour now (both none counts as the same):
    // views set their colours again at each refresh of a model and repaint only for a new one.
    static bool sameNow(const std::function<QColor()>& a, const std::function<QColor()>& b);

signals:
    void appearanceChanged();

private:
    Theme() = default;
};

} // namespace quillon
