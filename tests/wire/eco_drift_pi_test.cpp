#include "wire/eco_drift_pi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using quillon::EcoDriftPI;

TEST(EcoDriftPI, LimitWidensOnlyAboveTwoMillisecondsOfError)
{
    const struct {
        double errUs;
        double skewPpm;
        double ratio;
    } cases[] = {
        { 0, 0, 1.0 },
        { 0, 100, 1.0001 },
        { 0, 1000, 1.0003 },
        { 0, -1000, 0.9997 },
        { 2000, 1000, 1.0003 },
        { -2000, -1000, 0.9997 },
        { 2000.5, 1000, 1.0 + 2000.5 * 1.5e-7 + 1000e-6 },
        { 2000.5, 10'000, 1.005 },
        { -2000.5, -10'000, 0.995 },
        { 1000, 0, 1.00015 },
    };
    for (const auto& c : cases) {
        EcoDriftPI pi;
        EXPECT_DOUBLE_EQ(pi.update(c.errUs, 0, c.skewPpm), c.ratio) << c.errUs << " " << c.skewPpm;
        EXPECT_EQ(pi.ratio, pi.update(c.errUs, 0, c.skewPpm));
        EXPECT_EQ(pi.integral, 0.0);
    }
}

TEST(EcoDriftPI, IntegratesErrorOverElapsedTimeWithinItsBound)
{
    EcoDriftPI pi;
    pi.update(100, 200'000, 0); // 100 µs for 0.2 s
    EXPECT_DOUBLE_EQ(pi.integral, 20.0);
    pi.update(100, -50'000, 0);
    EXPECT_DOUBLE_EQ(pi.integral, 20.0); // a negative interval adds nothing
    EXPECT_DOUBLE_EQ(pi.update(0, 0, 0), 1.0 + 20.0 * 1e-8);

    pi.update(1000, 1e12, 0);
    EXPECT_EQ(pi.integral, 14999.999999999998);
    EXPECT_LT(pi.integral, 15000.0);
    EXPECT_DOUBLE_EQ(pi.update(0, 0, 0), 1.0 + 0.00015);
    pi.update(-1000, 1e13, 0);
    EXPECT_EQ(pi.integral, -14999.999999999998);
}

// The controller against the buffer it steers: each step the sender's clock runs `driftPpm`
// against the output and the ratio plays (ratio - 1) × dt more than it sends, which moves the
// timing error. A start far off is slewed in, and the integral must not wind up meanwhile, or
// it carries the error far past zero and takes tens of seconds to unwind; a drift that the skew
// does not cover is still learnt and steered away.
TEST(EcoDriftPI, SettlesWithoutOvershootAndLearnsTheDriftLeftOver)
{
    const struct {
        double startUs;
        double driftPpm;
        double maxPastZeroUs; // on the far side of zero once crossed; a drift pushes it there
    } cases[] = {
        { -30'000, 0, 100 }, { 30'000, 0, 100 }, { -3000, 0, 100 },     { 0, 120, 1000 },
        { 0, -120, 1000 },   { -30'000, 100, 1000 }, { 20'000, -100, 1000 },
    };
    for (const auto& c : cases) {
        EcoDriftPI pi;
        double errUs = c.startUs;
        double worstPastZeroUs = 0;
        constexpr double kStepUs = 10'000;
        for (int step = 0; step < 12'000; ++step) { // 120 s
            const double ratio = pi.update(errUs, kStepUs, 0);
            errUs += (c.driftPpm * 1e-6 - (ratio - 1.0)) * kStepUs;
            if (c.startUs != 0 && (errUs > 0) != (c.startUs > 0))
                worstPastZeroUs = std::max(worstPastZeroUs, std::abs(errUs));
        }
        SCOPED_TRACE(testing::Message() << c.startUs << " µs, " << c.driftPpm << " ppm");
        EXPECT_LT(worstPastZeroUs, c.maxPastZeroUs);
        EXPECT_LT(std::abs(errUs), 10.0);
    }
}
