/*
 * Turns SIGINT and SIGTERM into calls of a callback: the constructor opens a signalfd for the
 * pair, a QSocketNotifier reports when it is readable, and drain() reads it empty, passing on each
 * signal's number.
 */
#include "app/termination_signals.h"

#include <QSocketNotifier>

#include <sys/signalfd.h>
#include <unistd.h>

namespace quillon {

sigset_t TerminationSignals::set()
{
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGINT);
    sigaddset(&termination, SIGTERM);
    return termination;
}

void TerminationSignals::block()
{
    const sigset_t blocked = set();
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal))
{
    const sigset_t blocked = set();
    m_fd = signalfd(-1, &blocked, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0) {
        // Nobody could take them: let them end the process at once, as they would by default.
        pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
}

TerminationSignals::~TerminationSignals()
{
    // The notifier goes before the descriptor closes, so it never watches a closed or reused
    // number.
    m_notifier.reset();
    if (m_fd >= 0)
        close(m_fd);
}

void TerminationSignals::drain()
{
    signalfd_siginfo info;
    // The descriptor is non-blocking: once no signal is pending, read() fails instead of waiting,
    // and the loop ends.
    while (read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        m_onSignal(static_cast<int>(info.ssi_signo));
}

} // namespace quillon
