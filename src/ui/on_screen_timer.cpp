#include "ui/on_screen_timer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>
#include <vector>

namespace quillon {

// The program's one animation beat: a single-shot timer armed for the earliest beat any running
// OnScreenTimer is due on, which then runs every tick due by that beat in one pass.
class FrameBeat {
public:
    static FrameBeat& instance()
    {
        // Owned by the application, so that it goes before the event loop's threads do.
        static QPointer<QTimer> timer;
        static FrameBeat* beat = nullptr;
        if (!timer) {
            delete beat;
            timer = new QTimer(QCoreApplication::instance());
            beat = new FrameBeat(*timer);
        }
        return *beat;
    }

    static int64_t nowUs()
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The beat that is running now.
    static int64_t now() { return nowUs() * OnScreenTimer::kBeatsPerSecond / 1'000'000; }

    void schedule(OnScreenTimer* timer, int64_t beat)
    {
        m_due[timer] = beat;
        arm();
    }

    void cancel(OnScreenTimer* timer)
    {
        m_due.erase(timer);
        arm();
    }

    void afterTicks(std::function<void()> work)
    {
        // With a beat under way or due next, the work waits for it: frames asked for between
        // beats (a row's new level) then reach the window with the beat's, in one flush.
        if (m_ticking || beatIsNext())
            m_afterTicks.push_back(std::move(work));
        else // after the event under way, which may ask for more (a refresh of several rows)
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    }

private:
    explicit FrameBeat(QTimer& timer)
        : m_timer(timer)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
    }

    void fire()
    {
        const int64_t beat = now();
        std::vector<OnScreenTimer*> due;
        for (auto& [timer, at] : m_due) {
            if (at <= beat) {
                due.push_back(timer);
                at = beat + timer->beats(); // a tick may set another wait
            }
        }
        m_ticking = true;
        for (OnScreenTimer* timer : due) {
            // A tick before may have stopped or ended this timer.
            if (m_due.contains(timer))
                timer->m_tick();
        }
        m_ticking = false;
        for (const auto& work : std::exchange(m_afterTicks, {}))
            work();
        arm();
    }

    // The beat the earliest running timer ticks on.
    int64_t nextBeat() const
    {
        int64_t next = m_due.begin()->second;
        for (const auto& [timer, at] : m_due)
            next = std::min(next, at);
        return next;
    }

    bool beatIsNext() const { return !m_due.empty() && nextBeat() <= now() + 1; }

    void arm()
    {
        // Work that waited for a beat which is no longer next goes after the event under way.
        if (!m_ticking && !m_afterTicks.empty() && !beatIsNext())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [work = std::exchange(m_afterTicks, {})] {
                    for (const auto& item : work)
                        item();
                },
                Qt::QueuedConnection);
        if (m_due.empty()) {
            m_timer.stop();
            return;
        }
        const int64_t next = nextBeat();
        const int64_t startUs = next * 1'000'000 / OnScreenTimer::kBeatsPerSecond;
        // A beat starts at a whole microsecond after its exact time; one more rounds the wait up.
        m_timer.start(static_cast<int>(std::max<int64_t>(0, (startUs + 1 - nowUs() + 999) / 1000)));
    }

    QTimer& m_timer;
    std::map<OnScreenTimer*, int64_t> m_due; // the beat each running timer ticks on next
    bool m_ticking = false;
    std::vector<std::function<void()>> m_afterTicks;
};

OnScreenTimer::OnScreenTimer(QWidget* widget, int intervalMs, std::function<void()> tick)
    : QObject(widget)
    , m_widget(widget)
    , m_tick(std::move(tick))
{
    setIntervalMs(intervalMs);
    m_widget->installEventFilter(this);
    m_shown = m_widget->isVisible();
    watchWindow();
}

void OnScreenTimer::afterTicks(std::function<void()> work)
{
    FrameBeat::instance().afterTicks(std::move(work));
}

OnScreenTimer::~OnScreenTimer()
{
    if (m_running)
        FrameBeat::instance().cancel(this);
}

int OnScreenTimer::beats() const
{
    return std::max(1, (m_intervalMs * kBeatsPerSecond + 500) / 1000);
}

void OnScreenTimer::setIntervalMs(int intervalMs)
{
    m_intervalMs = std::max(intervalMs, kMinimumIntervalMs);
    if (m_running)
        FrameBeat::instance().schedule(this, FrameBeat::now() + beats());
}

void OnScreenTimer::setWanted(bool wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    update();
}

bool OnScreenTimer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        // Hide also comes when the window is minimised, where isVisible() stays true.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            m_shown = event->type() == QEvent::Show;
            watchWindow();
            update();
        }
    } else if (watched == m_window && event->type() == QEvent::Expose) {
        m_exposed = m_window->isExposed();
        update();
    }
    return false;
}

void OnScreenTimer::watchWindow()
{
    // The native window exists only once the top level is shown, and changes with reparenting.
    QWindow* window = m_widget->window()->windowHandle();
    if (window == m_window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    // A window about to show counts as seen: its first exposure comes after our show event.
    m_exposed = !m_window || m_window->visibility() != QWindow::Minimized;
    if (!m_window)
        return;
    m_window->installEventFilter(this);
    // Shown again or restored, it is taken as seen until its exposure says otherwise.
    connect(m_window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        m_exposed = visibility != QWindow::Hidden && visibility != QWindow::Minimized;
        update();
    });
}

void OnScreenTimer::update()
{
    const bool run = m_wanted && m_shown && m_exposed;
    if (run == m_running)
        return;
    m_running = run;
    if (run) {
        m_clock.start();
        FrameBeat::instance().schedule(this, FrameBeat::now() + beats());
    } else {
        FrameBeat::instance().cancel(this);
    }
}

} // namespace quillon
