#pragma once

#include "ui/opaque_layer.h"

#include <QPixmap>

#include <array>

namespace quillon {

class OnScreenTimer;

// The desktop's indeterminate progress indicator: eight spokes fading round a circle, turning
// while on screen. Each step repaints the spinner alone.
class Spinner : public OpaqueLayer {
    Q_OBJECT
public:
    static constexpr int kMini = 10;
    static constexpr int kSmall = 16;

    explicit Spinner(int diameter, QWidget* parent = nullptr);

    bool spinning() const;

private:
    static constexpr int kSpokes = 8;

    void paintSpokes(QPainter& painter);

    OnScreenTimer* m_turn; // a child
    int m_step = 0;
    std::array<QPixmap, kSpokes> m_steps; // each step's picture, drawn in m_stepsInk at m_stepsRatio
    QColor m_stepsInk;
    qreal m_stepsRatio = 0;
};

} // namespace quillon
