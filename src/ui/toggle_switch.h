#pragma once

#include <QAbstractButton>

namespace quillon {

// An on/off switch of the small control size, tinted with the accent while on. A click flips it
// and reports clicked(); owners that keep the state in a model set it back from there.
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
