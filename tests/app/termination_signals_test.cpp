#include "app/qt_test_app.h"
#include "app/termination_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace quillon {
namespace {

TEST(TerminationSignals, BlockedSignalsArriveOnTheEventLoop)
{
    test::testApp();
    sigset_t previous;
    pthread_sigmask(SIG_SETMASK, nullptr, &previous);
    TerminationSignals::block();
    std::vector<int> received;
    {
        TerminationSignals watcher([&](int signal) { received.push_back(signal); });
        // Sent to this thread, which blocks them: they wait for the watcher instead of ending the test.
        raise(SIGTERM);
        EXPECT_TRUE(test::spinUntil([&] { return received.size() == 1; }));
        raise(SIGINT);
        EXPECT_TRUE(test::spinUntil([&] { return received.size() == 2; }));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(received, (std::vector { SIGTERM, SIGINT }));
}

} // namespace
} // namespace quillon
