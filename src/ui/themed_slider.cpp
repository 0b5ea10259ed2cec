/*
 * Maps a range of real numbers onto QSlider's whole positions, from 0 to the number of steps, and
 * back. Mouse and keys end in a changed position, which is turned into a number and reported as
 * moved; setNumber takes the same way with signals blocked. The mouse handlers turn x into a
 * position over the track less one knob width, the reverse of positionOf.
 */
#include "ui/themed_slider.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

// Positions of a continuous slider: far finer than a pixel of any track.
constexpr int kContinuousPositions = 10000;

} // namespace

ThemedSlider::ThemedSlider(double minimum, double maximum, double step, Size size, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
{
    // The style's small control size.
    setAttribute(Qt::WA_MacSmallSize, size == Size::small);
    // Numbers from 0 to 1 in steps of 0.05 give 20 positions. Rounding matters, since a quotient
    // that lands just under 20 would lose a step if truncated.
    const int positions = step > 0 ? static_cast<int>(std::lround((maximum - minimum) / step)) : kContinuousPositions;
    setRange(0, positions);
    setSingleStep(step > 0 ? 1 : positions / 100);
    setPageStep(std::max(1, positions / 10));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Comes after the small-size attribute, which the style may take into account in the size
    // hint.
    setFixedHeight(sizeHint().height());
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractSlider::valueChanged, this, [this](int position) { emit moved(numberAt(position)); });
}

void ThemedSlider::setNumber(double value)
{
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    const double fraction = m_maximum > m_minimum ? (clamped - m_minimum) / (m_maximum - m_minimum) : 0;
    // Blocking silences moved for a model's value; the repaint still happens, as QAbstractSlider
    // asks for it through a virtual call and not a signal.
    const QSignalBlocker quiet(this);
    setValue(static_cast<int>(std::lround(fraction * maximum())));
}

double ThemedSlider::number() const
{
    return numberAt(value());
}

double ThemedSlider::numberAt(int position) const
{
    // Also covers a range that is no multiple of the step: 0 to 1 by 0.3 has the positions 0, 0.3,
    // 0.6 and 1.
    if (position >= maximum())
        return m_maximum; // exactly the end, not the end plus rounding
    if (m_step > 0)
        return m_minimum + position * m_step;
    return m_minimum + (m_maximum - m_minimum) * position / maximum();
}

int ThemedSlider::knob() const
{
    return style()->pixelMetric(QStyle::PM_SliderLength, nullptr, this);
}

int ThemedSlider::positionOf(double value) const
{
    const double fraction = (std::clamp(value, m_minimum, m_maximum) - m_minimum) / (m_maximum - m_minimum);
    // The knob's centre travels from half a knob to the width less half a knob: with a knob of 20
    // in 220 pixels, the middle value sits at 10 + 0.5 * 200 = 110.
    return static_cast<int>(std::lround(knob() / 2.0 + fraction * (width() - knob())));
}

int ThemedSlider::positionAt(int x) const
{
    // At least 1, as a widget no wider than its knob would otherwise divide by zero or a negative
    // span.
    const double span = std::max(1, width() - knob());
    const double fraction = std::clamp((x - knob() / 2.0) / span, 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * maximum()));
}

void ThemedSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The knob jumps to the click and follows the drag from there.
    setSliderDown(true);
    setValue(positionAt(qRound(event->position().x())));
}

void ThemedSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (isSliderDown())
        setValue(positionAt(qRound(event->position().x())));
}

void ThemedSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isSliderDown())
        setSliderDown(false);
}

void ThemedSlider::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls the page under the pointer; it never moves a value by accident.
    event->ignore();
}

} // namespace quillon
