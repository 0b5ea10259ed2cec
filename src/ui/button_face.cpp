/*
 * Keeps a button's look as a ButtonFace value in a dynamic property of the widget, so a plain
 * QPushButton can carry one. ButtonFace::set() stores it and has the button measured and painted
 * again when the drawing would differ; of() reads it back. setSymbol() goes through both: it
 * copies the face, changes the symbol and sets the result. The look is a variant, and the code
 * here picks the fields to compare or change by its type.
 */
#include "ui/button_face.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

namespace quillon {
namespace {

constexpr const char* kFaceProperty = "quillonButtonFace";

// A field of LabelArt left out here could change without the button being repainted. The same
// holds for the fields compared in drawnAlike().
bool sameArt(const LabelArt& a, const LabelArt& b)
{
    return a.symbol == b.symbol && a.text == b.text && a.font == b.font && a.symbolBox == b.symbolBox && a.gap == b.gap
        && a.padding == b.padding && Theme::sameNow(a.ink, b.ink) && Theme::sameNow(a.capsule, b.capsule);
}

// Whether two faces draw alike now (their colour functions give the same colours).
bool drawnAlike(const ButtonFace& a, const ButtonFace& b)
{
    // Faces of different kinds are never alike; past this check std::get on b finds the type it
    // asks for.
    if (a.look.index() != b.look.index())
        return false;
    return std::visit(
        [&b](const auto& x) {
            using Look = std::decay_t<decltype(x)>;
            const auto& y = std::get<Look>(b.look);
            if constexpr (std::is_same_v<Look, ThemedFace>)
                return x.style == y.style && x.size == y.size && x.symbol == y.symbol && Theme::sameNow(x.tint, y.tint)
                    && Theme::sameNow(x.ink, y.ink) && x.textRole == y.textRole
                    && x.minimumLabelWidth == y.minimumLabelWidth;
            else if constexpr (std::is_same_v<Look, CapsuleFace>)
                return x.role == y.role && x.weight == y.weight && Theme::sameNow(x.ink, y.ink)
                    && Theme::sameNow(x.fill, y.fill) && x.horizontalPadding == y.horizontalPadding
                    && x.verticalPadding == y.verticalPadding && x.symbol == y.symbol && x.dimmed == y.dimmed;
            else if constexpr (std::is_same_v<Look, LabelFace>)
                return sameArt(x.art, y.art) && x.steady == y.steady;
            else
                return true;
        },
        a.look);
}

} // namespace

// The order decides: a prominent button is white even with an ink set, then a given ink wins.
// Without one, the secondary colour is just for borderless toolbar buttons.
QColor ThemedFace::inkColor() const
{
    if (style == Style::prominent)
        return Qt::white;
    if (ink)
        return ink();
    return size == Size::toolbar && style == Style::borderless ? Theme::secondaryText() : Theme::primaryText();
}

QColor ThemedFace::tintColor() const
{
    return tint ? tint() : Theme::accent();
}

const std::string& ButtonFace::symbol() const
{
    // Static because a reference to it is returned for a KeyFace, which has no symbol. For the
    // other kinds the reference points into this face and lasts no longer than it.
    static const std::string none;
    return std::visit(
        [](const auto& look) -> const std::string& {
            using Look = std::decay_t<decltype(look)>;
            if constexpr (std::is_same_v<Look, LabelFace>)
                return look.art.symbol;
            else if constexpr (std::is_same_v<Look, KeyFace>)
                return none;
            else
                return look.symbol;
        },
        look);
}

std::optional<ButtonFace> ButtonFace::of(const QWidget& widget)
{
    const QVariant face = widget.property(kFaceProperty);
    // A widget that was never given a face has an invalid QVariant here, which converts to
    // nothing.
    if (!face.canConvert<ButtonFace>())
        return std::nullopt;
    return face.value<ButtonFace>();
}

void ButtonFace::set(QAbstractButton& button, ButtonFace face)
{
    if (const auto* label = std::get_if<LabelFace>(&face.look))
        button.setText(label->art.text);
    // Views set their faces again at every refresh of a model (ten times a second while phones
    // play): a face drawn alike is kept without measuring or repainting the button.
    const std::optional<ButtonFace> old = of(button);
    const bool alike = old && drawnAlike(*old, face);
    // Stored even when alike: the colour functions may agree now and differ after a change of
    // theme. The comparison stands above because this line moves the face away.
    button.setProperty(kFaceProperty, QVariant::fromValue(std::move(face)));
    if (alike)
        return;
    // A style change drops the size the button remembers, so the new face is measured anew.
    QEvent change(QEvent::StyleChange);
    // sendEvent() returns after the button has handled the event, so the old size is gone before
    // the layout is told to ask again.
    QCoreApplication::sendEvent(&button, &change);
    button.updateGeometry();
    button.update();
}

std::string symbolOf(const QWidget& button)
{
    const auto face = ButtonFace::of(button);
    return face ? face->symbol() : std::string();
}

void setSymbol(QAbstractButton& button, const std::string& symbol)
{
    // The button must already have a face, as one from makeButton() does; the optional is not
    // checked.
    ButtonFace face = *ButtonFace::of(button);
    if (face.symbol() == symbol)
        return;
    // A KeyFace has no place for a symbol and passes through unchanged.
    std::visit(
        [&](auto& look) {
            using Look = std::decay_t<decltype(look)>;
            if constexpr (std::is_same_v<Look, LabelFace>)
                look.art.symbol = symbol;
            else if constexpr (!std::is_same_v<Look, KeyFace>)
                look.symbol = symbol;
        },
        face.look);
    ButtonFace::set(button, std::move(face));
}

// Each setter runs only for a new name, so a refresh that repeats it sends no events. Without tip,
// the tooltip stays as it was.
void setSpokenName(QWidget& button, const QString& name, bool tip)
{
    if (tip && button.toolTip() != name)
        button.setToolTip(name);
    if (button.accessibleName() != name)
        button.setAccessibleName(name);
}

QPushButton* makeButton(ButtonFace face, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab reaches the button, but a click does not take the focus from where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::ArrowCursor);
    // The borderless face lights up under the pointer.
    button->setAttribute(Qt::WA_Hover);
    ButtonFace::set(*button, std::move(face));
    return button;
}

QPushButton* makeThemedButton(ThemedFace::Style style, ThemedFace::Size size, const QString& text, QWidget* parent)
{
    ThemedFace face;
    face.style = style;
    face.size = size;
    return makeButton({ std::move(face) }, text, parent);
}

} // namespace quillon
