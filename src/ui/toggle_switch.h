#pragma once

#include <QAbstractButton>

namespace quillon {

// An on/off switch of the small control size: a capsule track, tinted with the accent while on,
// and a round white knob. A click flips it and reports clicked(); owners that keep the state in a
// model set it back from there with setChecked, which reports nothing.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return { 32, 18 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillon
