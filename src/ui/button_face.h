#pragma once

#include "ui/label_art.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace quillon {

// A push button of the theme: bordered, prominent (filled with a tint) or borderless, in the
// regular or the small control size, with a symbol, a text or both. A toolbar button shows only
// its symbol; its text stays its accessible name.
struct ThemedFace {
    enum class Style { bordered, prominent, borderless };
    enum class Size { regular, small, toolbar };

    Style style = Style::borderless;
    Size size = Size::regular;
    std::string symbol;
    std::function<QColor()> tint; // of a prominent button; the accent when none
    std::function<QColor()> ink;  // of a bordered or borderless button, when not the label colour
    std::optional<FontRole> textRole; // when not the control size's own
    int minimumLabelWidth = 0;

    // The colour of the symbol and text now.
    QColor inkColor() const;
    QColor tintColor() const;
};

// A label of a symbol and a text on a filled capsule, such as the pills of the receive page's
// header. Dimming only lowers its opacity: a dimmed button still takes clicks.
struct CapsuleFace {
    FontRole role = FontRole::body;
    QFont::Weight weight = QFont::Normal;
    std::function<QColor()> ink;  // symbol and text
    std::function<QColor()> fill; // the capsule
    int horizontalPadding = 0;
    int verticalPadding = 0;
    std::string symbol;
    bool dimmed = false;
};

// A button drawn plain: its label alone, no bezel and no hover face. Unless `steady`, dimmed
// while pressed, and to 55 % while disabled.
struct LabelFace {
    LabelArt art;
    bool steady = false; // the hold-to-talk control's face: never dimmed
};

// A key of a shortcut: the button's text small, monospaced and semibold, centred in a rounded chip
// of a fixed width, so that a column of chips lines up whatever the keys say.
struct KeyFace {
    static constexpr int kWidth = 78;
};

// How the application's style draws and sizes a button. Set on a plain QPushButton; the style
// reads it at paint time, so theme colours follow the appearance.
struct ButtonFace {
    std::variant<ThemedFace, CapsuleFace, LabelFace, KeyFace> look;

    const std::string& symbol() const;

    // The face set on `widget`; none when it is no button of the kit.
    static std::optional<ButtonFace> of(const QWidget& widget);
    // Shows `face` on `button`: sized and repainted anew.
    static void set(QAbstractButton& button, ButtonFace face);
    // Changes the look of kind `Look` that `button` has.
    template <typename Look, typename Edit>
    static void edit(QAbstractButton& button, Edit&& change)
    {
        ButtonFace face = *of(button);
        change(std::get<Look>(face.look));
        set(button, std::move(face));
    }
};

// The look of kind `Look` on `button`, which must have one.
template <typename Look>
Look lookOf(const QWidget& button)
{
    return std::get<Look>(ButtonFace::of(button)->look);
}

// The symbol of `button`'s face, empty when none.
std::string symbolOf(const QWidget& button);
void setSymbol(QAbstractButton& button, const std::string& symbol);
// Names `button` for assistive tools, and with `tip` shows the name as its tool tip too; the same
// name again does nothing (each setting tells the accessibility tree, and rows set theirs at every
// refresh of the levels).
void setSpokenName(QWidget& button, const QString& name, bool tip = false);

// A push button of the kit showing `face`: fixed in size, reached by Tab, named by `text`.
QPushButton* makeButton(ButtonFace face, const QString& text, QWidget* parent = nullptr);
QPushButton* makeThemedButton(ThemedFace::Style style, ThemedFace::Size size, const QString& text,
                              QWidget* parent = nullptr);

} // namespace quillon

Q_DECLARE_METATYPE(quillon::ButtonFace)
