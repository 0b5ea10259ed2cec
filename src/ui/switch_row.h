#pragma once

#include <QWidget>

namespace quillon {

class ThemedLabel;
class ToggleSwitch;

// A setting with its switch: the title and a one-line detail on the left, the switch on the
// right. Shows the value it is given; `switched` reports only the user's changes (a click, the
// keys or a screen reader's action), which the owner writes into its model.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& title, const QString& detail, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const;
    QString title() const;
    QString detail() const;
    ToggleSwitch* toggle() const { return m_switch; }

signals:
    void switched(bool on);

private:
    ThemedLabel* m_title;
    ThemedLabel* m_detail;
    ToggleSwitch* m_switch;
};

} // namespace quillon
