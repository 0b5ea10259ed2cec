#pragma once

#include <QObject>

class QWidget;

namespace quillon {

// A press-and-hold on a widget, such as a talk button: `held` when the left mouse button goes
// down on it and again at every movement while it stays down, `ended` once when the hold is
// over. Anything that takes the hold away before the button comes up (the widget hidden,
// disabled or destroyed, its window losing the focus, a popup or another window taking the
// pointer, a release that went elsewhere) ends it too, so a hold never outlives what the user
// sees.
class HoldGesture : public QObject {
    Q_OBJECT
public:
    explicit HoldGesture(QWidget* target);
    ~HoldGesture() override;

    bool holding() const { return m_holding; }

signals:
    void held();
    void ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void end();

    QWidget* m_target; // the parent
    bool m_holding = false;
    bool m_tracking = false; // the target's own mouse tracking, given back at the end
};

} // namespace quillon
