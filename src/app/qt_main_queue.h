#pragma once

#include "platform/executor.h"

#include <memory>

namespace quillon {

// The main queue over the Qt event loop: tasks run on the thread that made the queue (the GUI
// thread, which must run a Qt event loop). Every member may be called from any thread.
//
// Timers and delayed tasks are QTimers, which Qt lets only their own thread create and start:
// a call from another thread posts that step to the GUI thread first. Qt counts whole
// milliseconds, so delays are rounded up and never fire early.
class QtMainQueue final : public Executor {
public:
    QtMainQueue(); // on the GUI thread, after the QCoreApplication exists
    ~QtMainQueue() override; // on the GUI thread; drops what has not run yet

    void post(Task task) override;
    void postAfter(std::chrono::microseconds delay, Task task) override;
    std::unique_ptr<RepeatingTimer> startTimer(std::chrono::microseconds first,
                                               std::chrono::microseconds interval,
                                               std::chrono::microseconds leeway,
                                               Task task) override;

    // From here on tasks are dropped: pending ones at once, new ones as they come. For the end
    // of the program, so that what pending tasks hold goes while its backends still exist.
    void close();

private:
    class Core;
    class Timer;
    std::shared_ptr<Core> m_core; // timer handles hold it too
};

} // namespace quillon
