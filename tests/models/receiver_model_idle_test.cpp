#include "models/receiver_test.h"

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ReceiverTest;

// The tick that watches the phones playing here and the requests waiting would wake the desktop
// ten times a second; at rest only the host information's 12 s timer is left.
TEST_F(ReceiverTest, TheTickRunsOnlyWhilePhonesPlayOrRequestsWait)
{
    rx().start(8765);
    fixture.time.advance(1s);
    EXPECT_EQ(fixture.time.pendingCount(), 1u) << "nothing plays, nobody asks";

    audioFrom("10.0.0.2");
    EXPECT_EQ(fixture.time.pendingCount(), 2u) << "a request waits";
    fixture.time.advance(61s);
    EXPECT_TRUE(rx().incoming().empty()) << "the tick still lets a request expire";
    EXPECT_EQ(fixture.time.pendingCount(), 1u);

    admit("10.0.0.3", "Ann");
    fixture.time.advance(16s);
    EXPECT_TRUE(rx().active().empty()) << "the tick still notices a phone gone silent";
    fixture.time.advance(10s); // its notice cleared
    EXPECT_EQ(fixture.time.pendingCount(), 1u);
}
