#pragma once

#include <QSlider>

namespace quillon {

// A continuous horizontal slider of the small control size, tinted with the accent. Its values
// are real numbers: a drag reports every position it passes, not only whole steps, and a click
// on the track moves the knob there.
class ThemedSlider : public QSlider {
    Q_OBJECT
public:
    // Positions per unit of value.
    static constexpr int kResolution = 100;

    ThemedSlider(double minimum, double maximum, QWidget* parent = nullptr);

    double preciseValue() const { return static_cast<double>(value()) / kResolution; }
    // Shows a value from the model; reports nothing.
    void setPreciseValue(double value);

signals:
    // Every value the user gives it, also in the middle of a drag.
    void valueMoved(double value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_showing = false;
};

} // namespace quillon
