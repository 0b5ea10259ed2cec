#include "platform/timer_deadline.h"

#include <gtest/gtest.h>

#include <cstdint>

using quillon::nextTimerDeadline;

// Deadlines stay on the grid of the first one (1000 here) whenever the fire ends, and a fire
// that ends past later deadlines stands for them: the next is the first one still ahead.
TEST(TimerDeadline, StaysOnTheFirstDeadlinesGridHoweverLateAFireEnds)
{
    struct Case {
        const char* name;
        int64_t now;
        int64_t next;
    };
    const Case cases[] = {
        { "ended at its own deadline", 1000, 1010 },
        { "ended 9 late", 1009, 1010 },
        { "ended exactly on the next deadline", 1010, 1020 },
        { "ended 25 late", 1025, 1030 },
        { "ended 2 s late", 3003, 3010 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextTimerDeadline(int64_t { 1000 }, int64_t { 10 }, c.now), c.next);
    }
}
