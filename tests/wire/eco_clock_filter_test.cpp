#include "wire/eco_clock_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

using quillon::EcoClockFilter;

namespace {

// One probe exchange whose reply left the peer at once: the sample's offset, round trip (even)
// and arrival time t4 come out exactly as given.
bool feed(EcoClockFilter& filter, int64_t offset, int64_t rtt, int64_t at)
{
    const int64_t t1 = at - rtt;
    const int64_t peer = t1 + rtt / 2 + offset;
    return filter.add(t1, peer, peer, at);
}

auto state(const EcoClockFilter& f)
{
    return std::tuple(f.recent, f.history, f.valid, f.offsetUs, f.bestRttUs, f.skewPpm, f.spreadUs, f.maxStepUs);
}

} // namespace

TEST(EcoClockFilter, RejectsRoundTripsOutsideZeroToTwoSecondsWithoutChange)
{
    EcoClockFilter filter;
    ASSERT_TRUE(feed(filter, 500, 1000, 1'000'000));
    const auto before = state(filter);
    // rtt = (t4 - t1) - (t3 - t2)
    EXPECT_FALSE(filter.add(0, 0, 1, 2'000'002)); // 2,000,001
    EXPECT_FALSE(filter.add(0, 0, 11, 10)); // -1
    EXPECT_EQ(state(filter), before);
    EXPECT_TRUE(filter.add(0, 5, 5, 2'000'000)); // 2,000,000 itself counts
    EXPECT_EQ(filter.bestRttUs, 1000);
}

TEST(EcoClockFilter, FirstSampleSetsTheOffsetExactlyWithTruncatedHalving)
{
    EcoClockFilter filter;
    filter.maxStepUs = 1;
    ASSERT_TRUE(filter.add(1000, 0, 0, 1003)); // offset (-1000 - 1003) / 2 = -1001.5
    EXPECT_TRUE(filter.valid);
    EXPECT_EQ(filter.offsetUs, -1001); // toward zero, not -1002
    EXPECT_EQ(filter.bestRttUs, 3);
    EXPECT_EQ(filter.history, (std::vector<std::pair<int64_t, int64_t>> { { 1003, -1001 } }));
}

TEST(EcoClockFilter, StepsAFifthOfTheWayRoundedAndClamped)
{
    const struct {
        int64_t bestOffset;
        int64_t step;
    } cases[] = { { 7, 1 }, { -8, -2 }, { -13, -3 }, { 2, 0 }, { 1'000'000, 2000 }, { -1'000'000, -2000 } };
    for (const auto& c : cases) {
        EcoClockFilter filter;
        feed(filter, 0, 1000, 1'000'000);
        feed(filter, c.bestOffset, 800, 2'000'000); // a better round trip
        EXPECT_EQ(filter.offsetUs, c.step) << c.bestOffset;
    }
}

TEST(EcoClockFilter, BestSampleIsTheOldestOfTheSmallestRoundTripAmongTheLastEight)
{
    EcoClockFilter filter;
    feed(filter, 0, 100, 1'000'000); // very good, and it sets the offset
    feed(filter, 5000, 100, 2'000'000); // as good but newer: the old one stays best
    EXPECT_EQ(filter.offsetUs, 0);
    for (int i = 0; i < 6; ++i)
        feed(filter, 5000, 3000, 3'000'000 + i * 1'000'000);
    EXPECT_EQ(filter.bestRttUs, 100);
    EXPECT_EQ(filter.offsetUs, 0);
    feed(filter, 5000, 3000, 9'000'000); // the eighth newer sample pushes the first out
    EXPECT_EQ(filter.recent.size(), 8u);
    EXPECT_EQ(filter.bestRttUs, 100);
    EXPECT_EQ(filter.offsetUs, 1000); // now the second one is best
    feed(filter, 5000, 3000, 10'000'000);
    EXPECT_EQ(filter.bestRttUs, 3000);
}

TEST(EcoClockFilter, SpreadIsThePopulationDeviationOfTheLastTenOffsets)
{
    // A peer offset far away moves the filtered offset by exactly maxStepUs per sample:
    // 0, 1, 2, ... with newer samples always best.
    EcoClockFilter filter;
    filter.maxStepUs = 1;
    feed(filter, 0, 2000, 1'000'000);
    for (int i = 1; i < 9; ++i)
        feed(filter, 1'000'000, 2000 - 2 * i, 1'000'000 + i * 1'000'000);
    EXPECT_EQ(filter.spreadUs, 1e9);
    feed(filter, 1'000'000, 1900, 10'000'000);
    EXPECT_DOUBLE_EQ(filter.spreadUs, std::sqrt(8.25)); // offsets 0..9
    feed(filter, 1'000'000, 1800, 11'000'000);
    EXPECT_DOUBLE_EQ(filter.spreadUs, std::sqrt(8.25)); // 1..10: only the last ten count
    EXPECT_EQ(filter.history.size(), 11u);
}

TEST(EcoClockFilter, HistoryKeepsTwentyFourPoints)
{
    EcoClockFilter filter;
    for (int i = 0; i < 30; ++i)
        feed(filter, 0, 1000, i * 1'000'000);
    ASSERT_EQ(filter.history.size(), 24u);
    EXPECT_EQ(filter.history.front().first, 6'000'000);
}

TEST(EcoClockFilter, SkewIsTheSlopeOfTheHistoryOnceSixPointsSpanTwentySeconds)
{
    // The filtered offset climbs by exactly maxStepUs per sample (see above), so its slope is
    // maxStepUs per sample spacing.
    const struct {
        int64_t spacingUs;
        int64_t stepUs;
        int64_t peerOffset;
        int samples;
        double skewPpm;
    } cases[] = {
        { 5'000'000, 500, 1'000'000'000, 5, 0.0 }, // 20 s but only 5 points
        { 5'000'000, 500, 1'000'000'000, 6, 100.0 },
        { 3'000'000, 300, 1'000'000'000, 7, 0.0 }, // 7 points over 18 s
        { 3'000'000, 300, 1'000'000'000, 8, 100.0 },
        { 5'000'000, 2000, 1'000'000'000, 6, 200.0 }, // 400 ppm, clamped
        { 5'000'000, 2000, -1'000'000'000, 6, -200.0 },
        { 5'000'000, 250, -1'000'000'000, 24, -50.0 },
    };
    for (const auto& c : cases) {
        EcoClockFilter filter;
        filter.maxStepUs = c.stepUs;
        feed(filter, 0, 1'000'000, 7'000'000);
        for (int i = 1; i < c.samples; ++i)
            feed(filter, c.peerOffset, 1'000'000 - 2 * i, 7'000'000 + i * c.spacingUs);
        EXPECT_NEAR(filter.skewPpm, c.skewPpm, 1e-9) << c.spacingUs << " " << c.samples;
    }
}

TEST(EcoClockFilter, PeerStampsNearTheirLimitDoNotOverflow)
{
    // The largest stamps a probe reply can carry (twelve base-36 digits).
    constexpr int64_t kStamp = 4738381338321616895;
    EcoClockFilter filter;
    ASSERT_TRUE(filter.add(0, kStamp, kStamp, 0));
    EXPECT_EQ(filter.offsetUs, kStamp);
    EXPECT_EQ(filter.bestRttUs, 0);
    EXPECT_FALSE(filter.add(0, 0, kStamp, 0));

    // Offsets at opposite ends of the range, far apart in time: the line between them stays
    // between them, wherever it is read.
    constexpr int64_t kLate = 9'000'000'000'000'000'000;
    ASSERT_TRUE(filter.add(kLate, 0, 0, kLate)); // offset -kLate
    for (const int64_t at : { int64_t { 0 }, kLate, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max() }) {
        EXPECT_GE(filter.offsetAt(at), -kLate) << at;
        EXPECT_LE(filter.offsetAt(at), kStamp) << at;
    }
}

TEST(EcoClockFilter, OffsetBetweenProbesFollowsTheLineThroughTheRecentSamples)
{
    // A peer whose clock is 1 s ahead and runs `ppm` fast, probed `count` times every
    // `spacingUs` with equal round trips; read `afterUs` past the last probe. The line's slope
    // (driftPpm) is `usedPpm`: the drift itself, flat while the samples span less than 5 s, and at most
    // 200 ppm.
    const struct {
        double ppm;
        int64_t spacingUs;
        int count;
        int64_t afterUs;
        double usedPpm;
    } cases[] = {
        { 100, 5'000'000, 8, 2'500'000, 100 },
        { -100, 5'000'000, 8, 4'900'000, -100 },
        { 30, 5'000'000, 3, 2'500'000, 30 }, // fewer than eight
        { 100, 100'000, 8, 5'000'000, 0 },   // 0.7 s: too short for a slope
        { 100, 1'000'000, 6, 1'000'000, 100 }, // exactly 5 s
        { 1000, 5'000'000, 8, 2'500'000, 200 },
        { -1000, 5'000'000, 8, 2'500'000, -200 },
    };
    constexpr int64_t kStartUs = 50'000'000;
    for (const auto& c : cases) {
        const auto trueOffset = [&](double atUs) { return 1e6 + c.ppm * 1e-6 * (atUs - kStartUs); };
        EcoClockFilter filter;
        double meanAt = 0;
        for (int i = 0; i < c.count; ++i) {
            const int64_t at = kStartUs + i * c.spacingUs;
            feed(filter, std::llround(trueOffset(static_cast<double>(at))), 2000, at);
            meanAt += static_cast<double>(at) / c.count;
        }
        const int64_t queryUs = kStartUs + (c.count - 1) * c.spacingUs + c.afterUs;
        const double expected = trueOffset(meanAt) + c.usedPpm * 1e-6 * (static_cast<double>(queryUs) - meanAt);
        EXPECT_NEAR(static_cast<double>(filter.offsetAt(queryUs)), expected, 1.0) << c.ppm << " ppm, " << c.count
                                                                                   << " every " << c.spacingUs;
        EXPECT_NEAR(filter.driftPpm(), c.usedPpm, 0.5) << c.ppm << " ppm, " << c.count << " every " << c.spacingUs;
    }
}

TEST(EcoClockFilter, OffsetBetweenProbesLeansOnTwoMinutesOfSamples)
{
    // A steady peer 1 s ahead probed every 5 s, whose last eight replies (as over Wi-Fi) read
    // 0.8 ms low, then 0.8 ms high, at round trips as short as the rest. Eight samples alone
    // would slope 61 ppm and read 1.4 ms off 5 s later; the last 24 keep it near the truth.
    EcoClockFilter filter;
    int64_t at = 50'000'000;
    for (int i = 0; i < 24; ++i, at += 5'000'000)
        feed(filter, 1'000'000 + (i < 16 ? 0 : i < 20 ? -800 : 800), 4000, at);
    EXPECT_NEAR(filter.driftPpm(), 0.0, 5.0);
    EXPECT_NEAR(static_cast<double>(filter.offsetAt(at)), 1'000'000.0, 300.0);
}

TEST(EcoClockFilter, OffsetBetweenProbesBarelyHearsSamplesWithLongRoundTrips)
{
    // A reply that queued 40 ms on the way back reads 20 ms off; the others agree on 7000.
    EcoClockFilter filter;
    for (int i = 0; i < 7; ++i)
        feed(filter, 7000, 1000 + 100 * (i % 3), 1'000'000 + i * 500'000);
    const int64_t t1 = 5'000'000 - 41'000;
    ASSERT_TRUE(filter.add(t1, t1 + 500 + 7000, t1 + 500 + 7000, 5'000'000)); // offset -13000
    EXPECT_NEAR(static_cast<double>(filter.offsetAt(6'000'000)), 7000.0, 20.0);
}

TEST(EcoClockFilter, OffsetBetweenProbesIsTheFilteredOneWithoutSamples)
{
    EcoClockFilter filter;
    filter.valid = true;
    filter.offsetUs = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(filter.offsetAt(123), std::numeric_limits<int64_t>::min());
}
