#pragma once

#include "ui/opaque_layer.h"

#include <functional>

namespace quillon {

// A thin horizontal bar that fills with a value from 0 to 1 (full at 1 or more, empty at 0 or
// less), in a tint of the theme's. A new value repaints the bar alone.
class LinearProgress : public OpaqueLayer {
    Q_OBJECT
public:
    LinearProgress(std::function<QColor()> tint, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return m_value; }
    void setTint(std::function<QColor()> tint);
    QColor tint() const { return m_tint(); }

    static constexpr int kHeight = 4;

private:
    void paintBar(QPainter& painter);

    std::function<QColor()> m_tint;
    double m_value = 0;
};

} // namespace quillon
