#pragma once

#include <QAbstractButton>

namespace quillon {

// An on/off switch: a capsule track, tinted with the accent while on, and a round white knob.
// Checkable; `clicked` reports the user's changes only, `setChecked` shows a model's value.
class ReceiveSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ReceiveSwitch(QWidget* parent = nullptr);

    static constexpr int kWidth = 32;
    static constexpr int kHeight = 18;

    QSize sizeHint() const override { return { kWidth, kHeight }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace quillon
