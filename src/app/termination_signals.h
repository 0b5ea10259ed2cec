#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace quillon {

// SIGINT and SIGTERM as events of the Qt event loop. block() comes first in main, before any
// thread starts, so that every thread inherits the mask and no thread is interrupted; the
// signals then wait in a signalfd, which a socket notifier watches. No code runs in a signal
// handler.
class TerminationSignals {
public:
    // SIGINT and SIGTERM.
    static sigset_t set();
    // Blocks both signals in the calling thread (and the threads it starts from then on).
    static void block();

    // `onSignal` runs on the thread that owns the event loop, once per signal received.
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void drain();

    std::function<void(int)> m_onSignal;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quillon
