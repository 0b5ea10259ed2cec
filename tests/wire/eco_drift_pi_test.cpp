#include "wire/eco_drift_pi.h"

#include <gtest/gtest.h>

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
