#pragma once

#include <QSlider>

namespace quillon {

// A horizontal slider over a range of numbers, continuous or in steps, drawn by the application's
// style. `moved` reports every value the user's drag, click or keys give, also in the middle of a
// drag; `setNumber` shows a model's value and reports nothing. A click puts the knob under the
// pointer. The wheel is left to the page around it.
class ThemedSlider : public QSlider {
    Q_OBJECT
public:
    enum class Size { regular, small };

    // `step` 0 is continuous, in ten thousand positions.
    ThemedSlider(double minimum, double maximum, double step, Size size = Size::regular, QWidget* parent = nullptr);

    void setNumber(double value);
    double number() const;
    double minimumNumber() const { return m_minimum; }
    double maximumNumber() const { return m_maximum; }
    double step() const { return m_step; }

    // Where the value sits along the track, for clicks and tests: x in widget coordinates.
    int positionOf(double value) const;

    QSize minimumSizeHint() const override { return { 2 * knob(), sizeHint().height() }; }

signals:
    void moved(double value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int knob() const; // the knob's width, as the style draws it
    int positionAt(int x) const; // the slider position under x
    double numberAt(int position) const;

    const double m_minimum;
    const double m_maximum;
    const double m_step;
};

} // namespace quillon
