#include "eco/address_rate_limiter.h"

#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

class AddressRateLimiterTest : public ::testing::Test {
protected:
    int admitted(const std::string& address, int datagrams)
    {
        int n = 0;
        for (int i = 0; i < datagrams; ++i)
            n += limiter.allow(address) ? 1 : 0;
        return n;
    }

    test::ManualClock clock;
    AddressRateLimiter limiter { clock };
};

TEST_F(AddressRateLimiterTest, FiftyPerSecondPerAddress)
{
    EXPECT_EQ(admitted("10.0.0.2", 51), 50);
    EXPECT_EQ(admitted("10.0.0.3", 50), 50); // another address has its own window
    clock.us += 999'999;
    EXPECT_EQ(admitted("10.0.0.2", 1), 0);
    clock.us += 1; // 1 s after the window's start a new one opens
    EXPECT_EQ(admitted("10.0.0.2", 51), 50);
}

TEST_F(AddressRateLimiterTest, RefusedDatagramsCountToo)
{
    // The window starts with the first datagram and is not moved by later ones.
    EXPECT_EQ(admitted("10.0.0.2", 200), 50);
    clock.us += 500'000;
    EXPECT_EQ(admitted("10.0.0.2", 1), 0);
}

TEST_F(AddressRateLimiterTest, WallClockStepsDoNotBlockOrReopenWindows)
{
    EXPECT_EQ(admitted("10.0.0.2", 50), 50);
    clock.wall -= 3600;
    EXPECT_EQ(admitted("10.0.0.2", 1), 0);
    clock.us += 1'000'000;
    clock.wall -= 3600;
    EXPECT_EQ(admitted("10.0.0.2", 1), 1);
}

TEST_F(AddressRateLimiterTest, SpoofedSourcesDoNotGrowTheTableWithoutBound)
{
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 1000; ++i)
            limiter.allow("10." + std::to_string(round) + "." + std::to_string(i / 256) + "." + std::to_string(i % 256));
        clock.us += 1'000'000;
    }
    // Only about the last second's addresses, and at most twice that before a sweep.
    EXPECT_LE(limiter.size(), 2000u);
}

TEST_F(AddressRateLimiterTest, ThreadsShareTheLimit)
{
    std::vector<std::thread> threads;
    std::atomic<int> total { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] { total += admitted("10.0.0.9", 100); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(total, 50);
}

} // namespace
} // namespace quillon
