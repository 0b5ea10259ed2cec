#pragma once

#include <QCheckBox>

namespace quillon {

// An on/off switch of the small control size, which the style draws every check box as.
// `setOn` shows a model's state and reports nothing; `switched` reports every other change,
// however it came: a click, the space bar, or a screen reader's toggle action (which flips the
// check without a click).
class ToggleSwitch : public QCheckBox {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    void setOn(bool on);

signals:
    void switched(bool on);

private:
    bool m_showing = false; // setOn is at work: its change is no one's request
};

} // namespace quillon
