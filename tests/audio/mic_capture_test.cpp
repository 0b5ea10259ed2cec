/*
 * Checks how MicCapture passes start, stop and sample blocks between its caller and a fake source.
 * The fake counts the calls that reach it, and its push stands in for the audio thread. Each test
 * declares the fake before the capture, so the source outlives the object that uses it.
 */
#include "audio/mic_capture.h"
#include "support/fake_mic_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillon {
namespace {

using test::FakeMic;

TEST(MicCapture, StartAndStopAreIdempotent)
{
    FakeMic mic;
    MicCapture capture(mic.source());

    capture.stop(); // stopped: nothing
    EXPECT_EQ(mic.stops, 0);
    EXPECT_TRUE(capture.start());
    EXPECT_TRUE(capture.start());
    EXPECT_EQ(mic.starts, 1);
    capture.stop();
    capture.stop();
    EXPECT_EQ(mic.stops, 1);
    EXPECT_TRUE(capture.start());
    EXPECT_EQ(mic.starts, 2);
}

TEST(MicCapture, AFailedStartLeavesItStoppedAndIsTriedAgain)
{
    FakeMic mic;
    mic.startSucceeds = false;
    MicCapture capture(mic.source());

    EXPECT_FALSE(capture.start());
    capture.stop();
    EXPECT_EQ(mic.stops, 0);
    mic.startSucceeds = true;
    EXPECT_TRUE(capture.start());
    // The refused attempt counts too: one failure plus one success makes 2.
    EXPECT_EQ(mic.starts, 2);
}

TEST(MicCapture, HandsEachNonEmptyBlockToTheCurrentHandler)
{
    FakeMic mic;
    MicCapture capture(mic.source());
    std::vector<std::vector<float>> first, second;
    capture.setOnSamples([&](std::vector<float> block) { first.push_back(std::move(block)); });
    ASSERT_TRUE(capture.start());

    mic.push({ 0.5f, -0.5f });
    mic.push({});
    capture.setOnSamples([&](std::vector<float> block) { second.push_back(std::move(block)); });
    mic.push({ 0.25f });
    // With no handler set, the 1.0 block must reach neither vector.
    capture.setOnSamples(nullptr);
    mic.push({ 1.0f });

    EXPECT_EQ(first, (std::vector<std::vector<float>> { { 0.5f, -0.5f } }));
    EXPECT_EQ(second, (std::vector<std::vector<float>> { { 0.25f } }));
}

TEST(MicCapture, TheHandlerCanBeReplacedWhileBlocksArrive)
{
    FakeMic mic;
    MicCapture capture(mic.source());
    std::atomic<int> delivered { 0 };
    capture.setOnSamples([&](std::vector<float>) { ++delivered; });
    ASSERT_TRUE(capture.start());

    constexpr int kBlocks = 20000;
    std::thread tap([&] {
        for (int i = 0; i < kBlocks; ++i)
            mic.push(std::vector<float>(16, 0.1f));
    });
    // Old and new handlers raise the same counter, so the total doesn't depend on which one a
    // block meets; a block lost or delivered twice during a swap would change it.
    for (int i = 0; i < 2000; ++i)
        capture.setOnSamples([&](std::vector<float>) { ++delivered; });
    tap.join();

    EXPECT_EQ(delivered.load(), kBlocks);
}

TEST(MicCapture, GoingAwayStopsTheSource)
{
    FakeMic mic;
    {
        MicCapture capture(mic.source());
        ASSERT_TRUE(capture.start());
    }
    EXPECT_EQ(mic.stops, 1);
    // A handler left in the source could call into the destroyed capture.
    EXPECT_FALSE(mic.handler);
}

} // namespace
} // namespace quillon
