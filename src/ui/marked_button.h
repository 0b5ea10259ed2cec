#pragma once

#include <QAbstractButton>

namespace quillon {

// A button whose mark (its check) shows a choice that a model keeps, such as a picker's segment:
// a click asks for the choice and leaves the mark alone until the model answers through
// `setMarked`. Any other change of the check, such as a screen reader's toggle action, is undone
// and taken as the click it stands for, so it asks the model the same way.
class MarkedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MarkedButton(QWidget* parent = nullptr);

    void setMarked(bool marked);

protected:
    void nextCheckState() override {}

private:
    bool m_marking = false; // setMarked is at work
};

} // namespace quillon
