#include "ui/on_screen_timer.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace quillon {

OnScreenTimer::OnScreenTimer(QWidget* widget, int intervalMs, std::function<void()> tick)
    : QObject(widget)
    , m_widget(widget)
    , m_tick(std::move(tick))
    , m_timer(this)
{
    setIntervalMs(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_tick(); });
    m_widget->installEventFilter(this);
    m_shown = m_widget->isVisible();
    watchWindow();
}

void OnScreenTimer::setIntervalMs(int intervalMs)
{
    m_timer.setInterval(std::max(intervalMs, kMinimumIntervalMs));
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
    if (run == m_timer.isActive())
        return;
    if (run) {
        m_clock.start();
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

} // namespace quillon
