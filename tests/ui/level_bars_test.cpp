#include "ui/level_bars.h"
#include "ui/on_screen_timer.h"


#include <gmock/gmock.h>

#include <algorithm>

using namespace quillon;
using testing::Each;
using testing::DoubleNear;

namespace {

// A meter whose clock the test sets.
struct Meter {
    explicit Meter(int bars)
        : widget(bars, nullptr, [this] { return now; })
    {
    }

    double now = 700000000.25;
    LevelBars widget;
};

std::pair<double, double> extremes(const LevelBars& bars, double from)
{
    double low = 1e9;
    double high = -1e9;
    for (int step = 0; step < 400; ++step) {
        for (double height : bars.barHeights(from + step * 0.004)) {
            low = std::min(low, height);
            high = std::max(high, height);
        }
    }
    return { low, high };
}

} // namespace

TEST(LevelBars, HeightsAtAFixedTime)
{
    const struct {
        bool active;
        float level;
        double expected; // every bar, when the wave has no depth
    } flat[] = {
        { false, 0.0f, 5.28 }, { false, 0.9f, 5.28 }, { false, -3.0f, 5.28 },
        { true, 0.0f, 6.16 },  { true, -0.123f, 4 },  { true, -5.0f, 4 },
    };
    for (const auto& c : flat) {
        Meter meter(22);
        meter.widget.setActive(c.active);
        meter.widget.setLevel(c.level);
        meter.now += 1; // well past the ease
        EXPECT_THAT(meter.widget.barHeights(meter.now), Each(DoubleNear(c.expected, 1e-9)))
            << "active " << c.active << " level " << c.level;
    }
}

TEST(LevelBars, FullLevelSwingsBetweenTheExtremesAndFollowsTheFormula)
{
    for (float level : { 0.625f, 1.0f, 3.0f }) {
        Meter meter(40);
        meter.widget.setActive(true);
        meter.widget.setLevel(level);
        const auto [low, high] = extremes(meter.widget, meter.now + 1);
        EXPECT_NEAR(low, 17.16, 0.01) << level;
        EXPECT_NEAR(high, 50.16, 0.01) << level;
    }
    // One bar worked by hand: i = 2, t = 10, level 0.25 (m = 0.4).
    const double expected = ((((std::sin(0.55 * 2 + 40) + 1) * 0.5) * 0.75 + 0.25) * 0.4f + 0.14) * 44;
    EXPECT_DOUBLE_EQ(LevelBars::waveHeight(2, 10, 0.25f, true), expected);
}

TEST(LevelBars, LevelChangesEaseOutOverATenthOfASecond)
{
    Meter meter(4);
    meter.widget.setActive(true);
    meter.widget.setLevel(1.0f);
    const double changed = meter.now;
    EXPECT_FLOAT_EQ(meter.widget.levelAt(changed), 0.0f);
    const float halfway = meter.widget.levelAt(changed + 0.06);
    EXPECT_GT(halfway, 0.5f); // ease-out: more than half the way at half the time
    EXPECT_LT(halfway, 1.0f);
    EXPECT_FLOAT_EQ(meter.widget.levelAt(changed + LevelBars::kLevelEaseSeconds), 1.0f);

    // A change in mid-ease starts from what is shown, not from the old target.
    meter.now = changed + 0.06;
    meter.widget.setLevel(0.0f);
    EXPECT_FLOAT_EQ(meter.widget.levelAt(meter.now), halfway);
}

TEST(LevelBars, NoBarsDrawAnEmptyRow)
{
    Meter meter(0);
    meter.widget.setActive(true);
    EXPECT_TRUE(meter.widget.barHeights(meter.now).empty());
    EXPECT_GE(meter.widget.height(), LevelBars::kRowHeight);
    meter.widget.resize(200, meter.widget.height());
    meter.widget.grab(); // paints nothing and does not divide by zero
}

TEST(LevelBars, AnimatesOnlyWhileShownAndActive)
{
    Meter meter(8);
    const auto* timer = meter.widget.findChild<OnScreenTimer*>();
    ASSERT_NE(timer, nullptr);
    meter.widget.show();
    EXPECT_FALSE(timer->running()); // flat bars do not move
    meter.widget.setActive(true);
    EXPECT_TRUE(timer->running());
    meter.widget.hide();
    EXPECT_FALSE(timer->running());
    meter.widget.setActive(false);
    meter.widget.setActive(true);
    EXPECT_FALSE(timer->running()); // still hidden
    meter.widget.show();
    EXPECT_TRUE(timer->running());
    meter.widget.setActive(false);
    EXPECT_FALSE(timer->running());
}
