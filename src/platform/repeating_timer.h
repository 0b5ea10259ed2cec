#pragma once

namespace quillon {

// Handle of a repeating timer. Destroying the handle cancels the timer.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;

    // After cancel() returns no new fire starts; a fire already running on its queue may still
    // finish (callers that must wait for it use SerialQueue::sync afterwards).
    virtual void cancel() = 0;
};

} // namespace quillon
