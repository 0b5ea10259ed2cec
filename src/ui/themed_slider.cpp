#include "ui/themed_slider.h"

#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

// Positions of a continuous slider: far finer than a pixel of any track.
constexpr int kContinuousPositions = 10000;
constexpr qreal kTrackHeight = 4;

} // namespace

ThemedSlider::ThemedSlider(double minimum, double maximum, double step, Size size, QWidget* parent)
    : QAbstractSlider(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_knob(size == Size::small ? 14 : 16)
    , m_height(size == Size::small ? 18 : 20)
{
    setOrientation(Qt::Horizontal);
    const int positions = step > 0 ? static_cast<int>(std::lround((maximum - minimum) / step)) : kContinuousPositions;
    setRange(0, positions);
    setSingleStep(step > 0 ? 1 : positions / 100);
    setPageStep(std::max(1, positions / 10));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(m_height);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractSlider::valueChanged, this, [this](int position) { emit moved(numberAt(position)); });
}

void ThemedSlider::setNumber(double value)
{
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    const double fraction = m_maximum > m_minimum ? (clamped - m_minimum) / (m_maximum - m_minimum) : 0;
    const QSignalBlocker quiet(this);
    setValue(static_cast<int>(std::lround(fraction * maximum())));
    update();
}

double ThemedSlider::number() const
{
    return numberAt(value());
}

double ThemedSlider::numberAt(int position) const
{
    if (position >= maximum())
        return m_maximum; // exactly the end, not the end plus rounding
    if (m_step > 0)
        return m_minimum + position * m_step;
    return m_minimum + (m_maximum - m_minimum) * position / maximum();
}

int ThemedSlider::positionOf(double value) const
{
    const double fraction = (std::clamp(value, m_minimum, m_maximum) - m_minimum) / (m_maximum - m_minimum);
    return static_cast<int>(std::lround(m_knob / 2.0 + fraction * (width() - m_knob)));
}

int ThemedSlider::positionAt(int x) const
{
    const double span = std::max(1, width() - m_knob);
    const double fraction = std::clamp((x - m_knob / 2.0) / span, 0.0, 1.0);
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

void ThemedSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.35);
    painter.setPen(Qt::NoPen);

    const qreal middle = height() / 2.0;
    const QRectF track(m_knob / 2.0 - kTrackHeight / 2, middle - kTrackHeight / 2, width() - m_knob + kTrackHeight,
                       kTrackHeight);
    QColor empty = Theme::controlFill();
    empty.setAlphaF(std::min(1.0f, empty.alphaF() * 1.6f));
    painter.setBrush(empty);
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);

    const qreal x = m_knob / 2.0 + (width() - m_knob) * (maximum() > 0 ? double(value()) / maximum() : 0);
    painter.setBrush(Theme::accent());
    painter.drawRoundedRect(QRectF(track.left(), track.top(), x - track.left(), kTrackHeight), kTrackHeight / 2,
                            kTrackHeight / 2);

    const QRectF knob(x - m_knob / 2.0, middle - m_knob / 2.0, m_knob, m_knob);
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.22f);
    painter.setBrush(shadow);
    painter.drawEllipse(knob.translated(0, 0.6).adjusted(-0.4, -0.4, 0.4, 0.4));
    painter.setBrush(isSliderDown() ? QColor(238, 238, 238) : QColor(Qt::white));
    painter.drawEllipse(knob);
}

} // namespace quillon
