#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

class QWidget;

namespace quillon {

// The clock of a widget's animation: ticks while the widget wants it and the user can see it,
// that is while the widget is shown and its window is exposed (neither hidden nor minimised, nor
// reported covered by the window system), and never faster than 30 times a second. An animation
// nobody sees costs nothing, and one that is seen costs at most a frame every 33 ms.
//
// Every timer's ticks land on one beat of 24 a second shared by the whole program, and all ticks
// due on a beat run together: frames of the animations on a page are painted and sent to the
// window system once, not each on its own wake-up. An interval is rounded to whole beats.
class OnScreenTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumIntervalMs = 1000 / 30;
    static constexpr int kBeatsPerSecond = 24;

    // `tick` runs every `intervalMs` (at least kMinimumIntervalMs) while running().
    OnScreenTimer(QWidget* widget, int intervalMs, std::function<void()> tick);
    ~OnScreenTimer() override;

    // Whether the widget has something to animate.
    void setWanted(bool wanted);
    bool wanted() const { return m_wanted; }
    bool running() const { return m_running; }
    int intervalMs() const { return m_intervalMs; }
    // From now on ticks every `intervalMs` (at least kMinimumIntervalMs), the next one that long
    // from now: an animation whose frames are not evenly spaced sets the wait for each.
    void setIntervalMs(int intervalMs);
    // Milliseconds since the timer last began running: the phase of a looping animation.
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

    // Runs `work` once every tick of the beat under way has run, or outside a beat once the event
    // under way is handled: what the ticks of one beat, or one refresh of a page, ask to repaint
    // can then be painted together.
    static void afterTicks(std::function<void()> work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FrameBeat;

    void watchWindow();
    void update();
    // Beats from now to the next tick.
    int beats() const;

    QWidget* m_widget; // not owned: our parent
    std::function<void()> m_tick;
    int m_intervalMs = kMinimumIntervalMs;
    bool m_running = false;
    QElapsedTimer m_clock;
    QPointer<QWindow> m_window;
    bool m_wanted = false;
    bool m_shown = false;
    bool m_exposed = true;
};

} // namespace quillon
