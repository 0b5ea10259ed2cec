#pragma once

#include <QWidget>

namespace quillon {

class OnScreenTimer;

// The desktop's indeterminate progress indicator: eight spokes fading round a circle, turning
// while on screen.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMini = 10;
    static constexpr int kSmall = 16;

    explicit Spinner(int diameter, QWidget* parent = nullptr);

    bool spinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnScreenTimer* m_turn; // a child
    int m_step = 0;
};

} // namespace quillon
