#pragma once

namespace quillon {

// The deadline a repeating timer fires at next, after its fire for `due` ran and finished at
// `now`. Deadlines stay on the grid first + n × interval: a late fire never shifts the ones
// after it, and the deadlines that passed while the queue was late are merged into the late
// fire (its handler tells them from the clock, as a sender counting its frames does).
template <typename TimePoint, typename Duration>
TimePoint nextTimerDeadline(TimePoint due, Duration interval, TimePoint now)
{
    const TimePoint next = due + interval;
    if (next > now)
        return next;
    return next + ((now - next) / interval + 1) * interval;
}

} // namespace quillon
