#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>

class QWidget;

namespace quillon {

// The clock of a widget's animation: ticks while the widget wants it and the user can see it,
// that is while the widget is shown and its window is exposed (neither hidden nor minimised, nor
// reported covered by the window system), and never faster than 30 times a second. An animation
// nobody sees costs nothing, and one that is seen costs at most a frame every 33 ms.
class OnScreenTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumIntervalMs = 1000 / 30;

    // `tick` runs every `intervalMs` (at least kMinimumIntervalMs) while running().
    OnScreenTimer(QWidget* widget, int intervalMs, std::function<void()> tick);

    // Whether the widget has something to animate.
    void setWanted(bool wanted);
    bool wanted() const { return m_wanted; }
    bool running() const { return m_timer.isActive(); }
    int intervalMs() const { return m_timer.interval(); }
    // From now on ticks every `intervalMs` (at least kMinimumIntervalMs), the next one that long
    // from now: an animation whose frames are not evenly spaced sets the wait for each.
    void setIntervalMs(int intervalMs);
    // Milliseconds since the timer last began running: the phase of a looping animation.
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    void update();

    QWidget* m_widget; // not owned: our parent
    std::function<void()> m_tick;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QWindow> m_window;
    bool m_wanted = false;
    bool m_shown = false;
    bool m_exposed = true;
};

} // namespace quillon
