#pragma once

#include <QTimer>
#include <QWidget>

namespace quillon {

// The desktop's indeterminate progress indicator: eight spokes fading round a circle, turning
// while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMini = 10;
    static constexpr int kSmall = 16;

    explicit Spinner(int diameter, QWidget* parent = nullptr);

    bool spinning() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace quillon
