/*
 * Measures and paints push buttons, switches and horizontal sliders, and passes the rest to the
 * base style. Layout asks sizeFromContents, which sends a button's face through faceSize; painting
 * arrives in drawControl or drawComplexControl and ends in drawFace, drawSwitch or drawSlider. The
 * drawing helpers measure text again instead of receiving a layout, so each must add up the same
 * parts as its size helper. Slider painting and hit testing share the knob size and the fraction
 * for the same reason. Nothing is stored between calls.
 */
#include "ui/quillon_style.h"

#include "ui/symbols.h"
#include "ui/theme.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

namespace quillon {
namespace {

// Between a symbol and its text, in themed buttons and capsules alike.
constexpr int kSymbolGap = 5;

// Themed push buttons.

struct Metrics {
    // The height is the whole button's, the padding is for one side, and the symbol is a square of
    // this side.
    int height;
    int padding;
    int symbol;
};

Metrics metrics(ThemedFace::Size size)
{
    switch (size) {
    case ThemedFace::Size::small: return { 20, 8, 13 };
    case ThemedFace::Size::toolbar: return { 28, 5, 20 };
    case ThemedFace::Size::regular: break;
    }
    // Regular ends up here, after the switch, so that every path returns a value.
    return { 26, 12, 16 };
}

// A toolbar button never shows its text, even when it has one. Measuring and drawing both ask
// here, which keeps the width and the painted content in agreement.
bool showsText(const ThemedFace& face, const QString& text)
{
    return face.size != ThemedFace::Size::toolbar && !text.isEmpty();
}

// A text role set on the face wins over the small size's own 11 pixels. The prominent weight is
// applied last and so replaces the weight that came with the role.
QFont textFont(const ThemedFace& face)
{
    QFont font = Theme::font(face.textRole.value_or(FontRole::body));
    if (face.size == ThemedFace::Size::small && !face.textRole)
        font.setPixelSize(11); // the small controls' own size, between callout and caption
    if (face.style == ThemedFace::Style::prominent)
        font.setWeight(QFont::DemiBold);
    return font;
}

// A regular bordered button with a symbol and a text 40 wide has a label of 16 + 5 + 40 = 61, and
// with 12 of padding on each side measures 85 by 26. The gap counts only when symbol and text are
// both there.
QSize themedSize(const ThemedFace& face, const QString& text)
{
    const Metrics m = metrics(face.size);
    int label = 0;
    if (!face.symbol.empty())
        label += m.symbol;
    if (showsText(face, text)) {
        if (label > 0)
            label += kSymbolGap;
        label += QFontMetrics(textFont(face)).horizontalAdvance(text);
    }
    // The minimum covers symbol and text together, before the padding is added.
    label = std::max(label, face.minimumLabelWidth);
    // Whole-number halving: a borderless toolbar button gets 2 on each side, not 2.5, and is 24
    // wide around its symbol of 20.
    const int padding = face.style == ThemedFace::Style::borderless ? m.padding / 2 : m.padding;
    return { label + 2 * padding, m.height };
}

// Leaves its opacity, font, pen and render hints set on the painter; drawFace restores them.
void drawThemed(QPainter& painter, const QRectF& box, const ThemedFace& face, const QString& text,
                QStyle::State state)
{
    const bool enabled = state.testFlag(QStyle::State_Enabled);
    const bool down = state.testFlag(QStyle::State_Sunken);
    const bool hovered = state.testFlag(QStyle::State_MouseOver);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades the background, the symbol and the text alike.
    if (!enabled)
        painter.setOpacity(0.35);

    // Half a unit in on every side, which keeps the antialiased edge inside the box.
    const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = face.size == ThemedFace::Size::small ? 5 : 6;
    // Transparent means no background: the alpha test below then skips the fill, as for a
    // borderless button at rest.
    QColor fill = Qt::transparent;
    switch (face.style) {
    case ThemedFace::Style::prominent:
        fill = face.tintColor();
        if (down)
            fill = fill.darker(120);
        break;
    case ThemedFace::Style::bordered:
        fill = Theme::controlFill();
        // The control fill can be translucent, so a press makes it denser instead of darker: an
        // alpha of 0.1 becomes 0.2, and the cap keeps the doubled value within the range a colour
        // accepts.
        if (down)
            fill.setAlphaF(std::min(1.0f, fill.alphaF() * 2));
        break;
    case ThemedFace::Style::borderless:
        // The pointer alone brings up a background only on an enabled button.
        if (down || (hovered && enabled))
            fill = Theme::controlFill();
        break;
    }
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(frame, radius, radius);
        painter.fillPath(path, fill);
    }

    const Metrics m = metrics(face.size);
    const QFont font = textFont(face);
    const QColor ink = face.inkColor();
    // Zero stands for no text in the rest of the function: no gap, no drawing.
    const int textWidth = showsText(face, text) ? QFontMetrics(font).horizontalAdvance(text) : 0;
    int content = textWidth;
    if (!face.symbol.empty())
        content += m.symbol + (textWidth > 0 ? kSymbolGap : 0);
    // Centring shares out any room beyond the content, as from a minimum label width: content of
    // 61 in a box of 100 starts 19.5 from the left.
    qreal x = box.left() + (box.width() - content) / 2.0;
    if (!face.symbol.empty()) {
        Symbols::draw(painter, QRectF(x, box.top() + (box.height() - m.symbol) / 2.0, m.symbol, m.symbol),
                      face.symbol, ink);
        x += m.symbol + kSymbolGap;
    }
    if (textWidth > 0) {
        painter.setFont(font);
        painter.setPen(ink);
        // One unit of slack, because the measured width is rounded to a whole number.
        painter.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

// Capsules.

QFont textFont(const CapsuleFace& face)
{
    return Theme::font(face.role, face.weight);
}

// As tall as the text's capitals and a little more, as a symbol beside text is.
int symbolSize(const CapsuleFace& face)
{
    return QFontMetrics(textFont(face)).height();
}

// With a text 50 wide, a font height of 16 and paddings of 12 and 6, a capsule with a symbol
// measures 16 + 5 + 50 + 24 = 95 by 28. Unlike a themed button, it counts the gap after a symbol
// even when the text is empty.
QSize capsuleSize(const CapsuleFace& face, const QString& text)
{
    const QFontMetrics metrics(textFont(face));
    const int symbol = face.symbol.empty() ? 0 : symbolSize(face) + kSymbolGap;
    return { symbol + metrics.horizontalAdvance(text) + 2 * face.horizontalPadding,
             metrics.height() + 2 * face.verticalPadding };
}

// Lays its content out from the left padding and does not centre it, so a shape wider than
// capsuleSize gives shows the surplus on the right.
void drawCapsule(QPainter& painter, const QRectF& shape, const CapsuleFace& face, const QString& text,
                 QStyle::State state)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Fading follows the face's own flag and not the enabled state: a disabled capsule looks the
    // same until its face is dimmed.
    painter.setOpacity(face.dimmed ? 0.5 : 1.0);
    // Half the height as radius makes both ends half circles.
    const qreal radius = shape.height() / 2;
    painter.setPen(Qt::NoPen);
    QColor fill = face.fill();
    // A pressed translucent fill gains 0.12 of alpha, so 0.18 becomes 0.30. An opaque one has no
    // alpha left to gain and is darkened instead.
    if (state.testFlag(QStyle::State_Sunken))
        fill = fill.alphaF() < 1 ? QColor::fromRgbF(fill.redF(), fill.greenF(), fill.blueF(),
                                                   std::min(1.0f, fill.alphaF() + 0.12f))
                                 : fill.darker(110);
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, radius, radius);

    const QFont font = textFont(face);
    const QFontMetrics metrics(font);
    const QColor ink = face.ink();
    qreal x = shape.left() + face.horizontalPadding;
    if (!face.symbol.empty()) {
        const int side = symbolSize(face);
        Symbols::draw(painter, QRectF(x, shape.top() + (shape.height() - side) / 2.0, side, side), face.symbol, ink);
        x += side + kSymbolGap;
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, shape.top(), metrics.horizontalAdvance(text) + 1, shape.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Key chips.

constexpr int kKeyPaddingY = 4;
constexpr qreal kKeyRadius = 6;

// Shared by faceSize, for a key's height, and drawKey, for its advances. The style hint lets Qt
// choose another fixed-pitch font where the named family is not found.
QFont keyFont()
{
    QFont font = Theme::font(FontRole::caption, QFont::DemiBold);
    font.setFamilies({ QStringLiteral("monospace") });
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The arrow symbol that stands for `c`, or none: the text font's arrows are too small to read.
const char* arrowSymbol(QChar c)
{
    switch (c.unicode()) {
    case 0x2190: return "arrow.left";
    case 0x2191: return "arrow.up";
    case 0x2192: return "arrow.right";
    case 0x2193: return "arrow.down";
    default: return nullptr;
    }
}

// The box does not grow with the text: one wider than the box overhangs it equally on both sides.
void drawKey(QPainter& painter, const QRectF& box, const QString& text)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box, kKeyRadius, kKeyRadius);
    painter.fillPath(path, Theme::withOpacity(Theme::primaryText(), 0.08));
    const QFont font = keyFont();
    const QFontMetricsF metrics(font);
    const qreal arrow = metrics.height();
    // An arrow takes a square cell as high as the line, any other character its own advance. The
    // sum and the drawing loop both use this function, so the text stays centred when arrows and
    // letters are mixed.
    const auto advance = [&](QChar c) { return arrowSymbol(c) ? arrow : metrics.horizontalAdvance(c); };
    qreal width = 0;
    for (QChar c : text)
        width += advance(c);
    // One character at a time from the left edge of the centred text.
    qreal x = box.left() + (box.width() - width) / 2;
    const qreal top = box.top() + (box.height() - metrics.height()) / 2;
    painter.setFont(font);
    painter.setPen(Theme::primaryText());
    for (QChar c : text) {
        const QRectF cell(x, top, advance(c), metrics.height());
        if (const char* symbol = arrowSymbol(c))
            Symbols::draw(painter, cell, symbol, Theme::primaryText());
        else
            painter.drawText(cell, Qt::AlignCenter, QString(c));
        x += cell.width();
    }
}

// Switches and sliders.

constexpr int kSwitchWidth = 32;
constexpr int kSwitchHeight = 18;
constexpr int kSliderWidth = 160;

// The on and off looks differ only in the track's colour and the knob's side; there is no state
// between them.
void drawSwitch(QPainter& painter, const QRectF& box, QStyle::State state)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (!state.testFlag(QStyle::State_Enabled))
        painter.setOpacity(0.5);
    // With the outline one unit wide, the half-unit inset keeps the whole stroke inside the box.
    const QRectF track = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    const bool on = state.testFlag(QStyle::State_On);
    painter.fillPath(path, on ? Theme::accent() : Theme::controlFill());
    painter.setPen(QPen(Theme::separator(), 1));
    painter.drawPath(path);

    // The knob keeps 1.5 from the track's edge all round. In a box of 32 by 18 the track is 31 by
    // 17 and the knob 14, starting at x = 2 when off and x = 16 when on.
    const qreal knob = track.height() - 3;
    const qreal x = on ? track.right() - 1.5 - knob : track.left() + 1.5;
    const QRectF disc(x, track.top() + 1.5, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Qt::black, 0.18));
    // The shadow is painted first and half a unit lower, so the knob covers all but a thin edge
    // below.
    painter.drawEllipse(disc.translated(0, 0.5));
    painter.setBrush(state.testFlag(QStyle::State_Sunken) ? QColor(235, 235, 235) : QColor(Qt::white));
    painter.drawEllipse(disc);
}

constexpr qreal kTrackHeight = 4;

// Styles can be asked without a widget; the answer is then the regular size.
bool smallControl(const QWidget* widget)
{
    return widget != nullptr && widget->testAttribute(Qt::WA_MacSmallSize);
}

// Painting, the handle rectangle and the slider metrics all take the knob from here. A different
// number in one of them would part the visible knob from the one the mouse grabs.
int sliderKnob(const QWidget* widget)
{
    return smallControl(widget) ? 14 : 16;
}

int sliderHeight(const QWidget* widget)
{
    return smallControl(widget) ? 18 : 20;
}

// How far along its track a slider's knob sits, 0 to 1.
qreal sliderFraction(const QStyleOptionSlider& option)
{
    const int span = option.maximum - option.minimum;
    // A range of 0 to 200 at 50 gives 0.25. An empty range puts the knob at the start instead of
    // dividing by zero.
    return span > 0 ? double(option.sliderPosition - option.minimum) / span : 0;
}

void drawSlider(QPainter& painter, const QStyleOptionSlider& option, const QWidget* widget)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (!option.state.testFlag(QStyle::State_Enabled))
        painter.setOpacity(0.35);
    painter.setPen(Qt::NoPen);

    const QRectF box(option.rect);
    const int knobSide = sliderKnob(widget);
    const qreal middle = box.top() + box.height() / 2.0;
    // The knob's centre travels from half a knob inside the left edge to half a knob inside the
    // right, so the knob never leaves the box. At 160 wide with a knob of 16 that is 8 to 152, and
    // the track reaches 2 further at each end, 6 to 154, for its rounded caps.
    const qreal start = box.left() + knobSide / 2.0;
    const QRectF track(start - kTrackHeight / 2, middle - kTrackHeight / 2, box.width() - knobSide + kTrackHeight,
                       kTrackHeight);
    QColor empty = Theme::controlFill();
    // The unfilled part is denser than the plain control fill, its alpha capped at 1.
    empty.setAlphaF(std::min(1.0f, empty.alphaF() * 1.6f));
    painter.setBrush(empty);
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);

    const qreal x = start + (box.width() - knobSide) * sliderFraction(option);
    painter.setBrush(Theme::accent());
    // The accent ends under the knob's centre, so its rounded end is hidden by the knob drawn
    // later.
    painter.drawRoundedRect(QRectF(track.left(), track.top(), x - track.left(), kTrackHeight), kTrackHeight / 2,
                            kTrackHeight / 2);

    const QRectF knob(x - knobSide / 2.0, middle - knobSide / 2.0, knobSide, knobSide);
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.22f);
    painter.setBrush(shadow);
    painter.drawEllipse(knob.translated(0, 0.6).adjusted(-0.4, -0.4, 0.4, 0.4));
    const auto* slider = qobject_cast<const QAbstractSlider*>(widget);
    // The option may not say that the slider is held, so the widget is asked too. The cast gives
    // null for no widget or one of another kind, and the option alone decides then.
    const bool down = option.state.testFlag(QStyle::State_Sunken) || (slider && slider->isSliderDown());
    painter.setBrush(down ? QColor(238, 238, 238) : QColor(Qt::white));
    painter.drawEllipse(knob);
}

} // namespace

void QuillonStyle::install()
{
    // The application takes ownership of the style object.
    QApplication::setStyle(new QuillonStyle);
}

// Saving and restoring matters most where one painter draws many faces in a row: the opacity or
// font of one would otherwise carry over to the next.
void QuillonStyle::drawFace(QPainter& painter, const QRectF& box, const ButtonFace& face, const QString& text,
                            State state)
{
    painter.save();
    std::visit(
        [&](const auto& look) {
            using Look = std::decay_t<decltype(look)>;
            if constexpr (std::is_same_v<Look, ThemedFace>) {
                drawThemed(painter, box, look, text, state);
            } else if constexpr (std::is_same_v<Look, CapsuleFace>) {
                drawCapsule(painter, box, look, text, state);
            } else if constexpr (std::is_same_v<Look, LabelFace>) {
                painter.setOpacity(labelOpacity(look, state));
                look.art.paint(painter, box);
            } else {
                // The last branch takes every look not named above. A new kind of face would be
                // painted as a key until it gets a branch here and another in faceSize.
                drawKey(painter, box, text);
            }
        },
        face.look);
    painter.restore();
}

// A label takes the size of its art and a key has a fixed width; for both, the text plays no part
// in the size.
QSize QuillonStyle::faceSize(const ButtonFace& face, const QString& text)
{
    return std::visit(
        [&](const auto& look) {
            using Look = std::decay_t<decltype(look)>;
            if constexpr (std::is_same_v<Look, ThemedFace>)
                return themedSize(look, text);
            else if constexpr (std::is_same_v<Look, CapsuleFace>)
                return capsuleSize(look, text);
            else if constexpr (std::is_same_v<Look, LabelFace>)
                return look.art.sizeHint();
            else
                return QSize(KeyFace::kWidth, QFontMetrics(keyFont()).height() + 2 * kKeyPaddingY);
        },
        face.look);
}

// The order matters: a steady face ignores every state, and a disabled one stays at 0.55 even
// while pressed.
qreal QuillonStyle::labelOpacity(const LabelFace& face, State state)
{
    if (face.steady)
        return 1.0;
    if (!state.testFlag(State_Enabled))
        return 0.55;
    return state.testFlag(State_Sunken) ? 0.6 : 1.0;
}

// Rebuilds just the two flags that the other overload reads, so the result matches what painting
// gives.
qreal QuillonStyle::labelOpacity(const QAbstractButton& button)
{
    State state = State_None;
    if (button.isEnabled())
        state |= State_Enabled;
    if (button.isDown())
        state |= State_Sunken;
    return labelOpacity(lookOf<LabelFace>(button), state);
}

void QuillonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element == CE_PushButton && widget != nullptr) {
        // A push button without a face falls through to the base style. One with a face is painted
        // by drawFace alone, with nothing of the base style under or over it.
        if (const auto face = ButtonFace::of(*widget)) {
            const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
            drawFace(*painter, QRectF(option->rect), *face, button ? button->text : QString(), option->state);
            return;
        }
    }
    if (element == CE_CheckBox) {
        // The switch replaces the entire check box: its text is neither drawn here nor measured in
        // sizeFromContents.
        drawSwitch(*painter, QRectF(option->rect), option->state);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void QuillonStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const
{
    if (control == CC_Slider) {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (slider != nullptr && slider->orientation == Qt::Horizontal) {
            // drawSlider changes the opacity, pen, brush and hints and does not put them back
            // itself.
            painter->save();
            drawSlider(*painter, *slider, widget);
            painter->restore();
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// For the controls drawn here the contents size that Qt passes in is ignored; it serves the base
// style only.
QSize QuillonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                     const QWidget* widget) const
{
    switch (type) {
    case CT_PushButton:
        if (widget != nullptr)
            if (const auto face = ButtonFace::of(*widget)) {
                const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
                return faceSize(*face, button ? button->text : QString());
            }
        break;
    case CT_CheckBox: return { kSwitchWidth, kSwitchHeight };
    case CT_Slider:
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
            slider && slider->orientation == Qt::Horizontal)
            return { kSliderWidth, sliderHeight(widget) };
        break;
    default: break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int QuillonStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Neither metric looks at the orientation, so a vertical slider drawn by the base style
    // receives them too.
    switch (metric) {
    case PM_SliderLength: return sliderKnob(widget);
    case PM_SliderThickness: return sliderHeight(widget);
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// Tells Qt where a horizontal slider can be grabbed, and must stay in step with drawSlider.
QRect QuillonStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                   const QWidget* widget) const
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || slider == nullptr || slider->orientation != Qt::Horizontal)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect box = option->rect;
    const int knob = sliderKnob(widget);
    switch (subControl) {
    case SC_SliderHandle: {
        // At a quarter of the way, 160 wide with a knob of 16, this gives 36; its centre of 44 is
        // where drawSlider puts the knob. Rounding to whole units can part the two by up to half a
        // unit.
        const int x = box.left() + qRound((box.width() - knob) * sliderFraction(*slider));
        return { x, box.top() + (box.height() - knob) / 2, knob, knob };
    }
    case SC_SliderGroove: return box;
    // Other parts, such as tick marks, get an empty rectangle, as none are drawn.
    default: return {};
    }
}

QRect QuillonStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    switch (element) {
    // The whole switch takes the click.
    case SE_CheckBoxClickRect:
    case SE_CheckBoxContents:
    case SE_CheckBoxFocusRect:
    case SE_CheckBoxIndicator: return option->rect;
    default: return QProxyStyle::subElementRect(element, option, widget);
    }
}
} // namespace quillon
