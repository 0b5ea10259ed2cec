#include "ui/themed_slider.h"

#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

namespace quillon {
namespace {

constexpr qreal kTrack = 4;
constexpr qreal kKnob = 14;

} // namespace

ThemedSlider::ThemedSlider(double minimum, double maximum, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(static_cast<int>(std::lround(minimum * kResolution)),
             static_cast<int>(std::lround(maximum * kResolution)));
    setSingleStep(kResolution);
    setPageStep(10 * kResolution);
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QSlider::valueChanged, this, [this](int value) {
        if (!m_showing)
            emit valueMoved(static_cast<double>(value) / kResolution);
    });
}

void ThemedSlider::setPreciseValue(double value)
{
    m_showing = true;
    setValue(static_cast<int>(std::lround(value * kResolution)));
    m_showing = false;
}

void ThemedSlider::mousePressEvent(QMouseEvent* event)
{
    // The knob jumps to a click on the track; the press then drags it from there.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (event->button() == Qt::LeftButton && !knob.contains(event->position().toPoint())) {
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const int span = groove.width() - knob.width();
        const int x = qRound(event->position().x()) - groove.x() - knob.width() / 2;
        setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span));
    }
    QSlider::mousePressEvent(event);
}

void ThemedSlider::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRectF knobRect = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QRectF groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);

    const qreal middle = height() / 2.0;
    const qreal centre = knobRect.center().x();
    const QRectF track(groove.left() + kKnob / 4, middle - kTrack / 2, groove.width() - kKnob / 2, kTrack);
    QPainterPath whole;
    whole.addRoundedRect(track, kTrack / 2, kTrack / 2);
    painter.fillPath(whole, Theme::controlFill());
    QPainterPath filled;
    filled.addRoundedRect(QRectF(track.left(), track.top(), std::max(0.0, centre - track.left()), kTrack), kTrack / 2,
                          kTrack / 2);
    painter.fillPath(filled, Theme::accent());

    const QRectF knob(centre - kKnob / 2, middle - kKnob / 2, kKnob, kKnob);
    painter.setPen(QPen(Theme::withOpacity(Qt::black, 0.15), 0.5));
    painter.setBrush(isSliderDown() ? QColor(240, 240, 240) : QColor(Qt::white));
    painter.drawEllipse(knob);
}

} // namespace quillon
