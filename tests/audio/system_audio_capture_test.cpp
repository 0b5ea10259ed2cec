/*
 * Drives a SystemAudioCapture against a scripted platform source and a virtual clock, so that
 * starts, deliveries, failures and stops happen in an order the test picks. A test triggers
 * something through the capture or the fake, calls time.runReady() to let the queued work run, and
 * then looks at the collected blocks, the answers or the fake's record of its streams. Checks
 * placed before runReady() pin down what must not have happened yet. The record is indexed by
 * order of creation, so stream 0 belongs to the first start.
 */
#include "audio/system_audio_capture.h"
#include "support/fake_system_audio_source.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <numeric>

namespace quillon {
namespace {

using test::FakeSystemAudio;
using test::ScriptedBuffer;
using Blocks = std::vector<std::vector<float>>;

class SystemAudioCaptureTest : public ::testing::Test {
protected:
    SystemAudioCaptureTest()
    {
        // Set before any start, so the first block delivered is already collected.
        capture.setOnSamples([this](std::vector<float> samples) { blocks.push_back(std::move(samples)); });
    }

    // Starts and returns the completion's answer.
    std::optional<std::string> startNow()
    {
        // The outer optional tells whether the completion ran, the inner one holds its error. A
        // successful start assigns an empty error, which still fills the outer optional, so
        // success and "never answered" stay apart.
        std::optional<std::optional<std::string>> answer;
        capture.start([&](std::optional<std::string> error) { answer = std::move(error); });
        time.runReady();
        EXPECT_TRUE(answer.has_value()) << "start did not complete";
        // A start that never completed also comes back as nullopt, just like a success; the
        // expectation above is what marks the test as failed.
        return answer.value_or(std::nullopt);
    }

    // The order matters: the capture is built from the clock and the fake, so both are declared
    // before it and are destroyed after it.
    test::VirtualTime time;
    FakeSystemAudio fake;
    SystemAudioCapture capture { fake.factory(), time };
    Blocks blocks;
};

// Each value is computed from its index instead of adding up steps, so rounding errors do not pile
// up. Neighbouring values differ, which lets a swapped or shifted sample show up in a comparison.
std::vector<float> ramp(size_t count, float start, float step)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = start + step * static_cast<float>(i);
    return values;
}

TEST_F(SystemAudioCaptureTest, MixesEveryBufferLayoutDownToMono)
{
    // 960 values make 480 frames. Frame 0 holds 0.000 and 0.001, so its mean is 0.0005.
    const std::vector<float> stereo = ramp(960, 0.0f, 0.001f);
    std::vector<float> stereoMeans(480);
    for (size_t i = 0; i < 480; ++i)
        stereoMeans[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 2.0f;
    // The two channels slope in opposite directions, so neither one alone could pass for the mix:
    // sample 0 gives (-0.5 + 0.25) / 2 = -0.125.
    const std::vector<float> left = ramp(512, -0.5f, 0.001f);
    const std::vector<float> right = ramp(512, 0.25f, -0.0005f);
    std::vector<float> leftRight(512);
    for (size_t i = 0; i < 512; ++i)
        leftRight[i] = (left[i] + right[i]) * 0.5f;

    // An empty vector and nullopt are different outcomes here: the first means that one block
    // without samples arrives, the second that the handler is not called. frameCount is given
    // separately from the buffers, so the two can disagree.
    struct Case {
        const char* what;
        size_t frameCount;
        std::vector<ScriptedBuffer> buffers;
        std::optional<std::vector<float>> expected; // nullopt: nothing delivered
    };
    // Block length follows the values present, not just frameCount: three values in two channels
    // fill one frame, (0.2 + 0.4) / 2 = 0.3, and the 1.0 is dropped although two frames were
    // announced. With channel buffers of 3 and 2 values, the results are (1 + 0) / 2 and (1 + 0.5)
    // / 2, and the third sample goes.
    const std::vector<Case> cases = {
        { "interleaved stereo: the mean of each pair", 480, { { 2, stereo } }, stereoMeans },
        { "three channels: the mean of three", 2, { { 3, { 0.3f, 0.6f, 0.9f, -0.3f, 0.0f, 0.0f } } },
          std::vector<float> { 0.6f, -0.1f } },
        { "0 channels counts as mono, copied whole", 3, { { 0, { 0.1f, 0.2f, 0.3f } } },
          std::vector<float> { 0.1f, 0.2f, 0.3f } },
        { "values that do not fill a frame are left out", 2, { { 2, { 0.2f, 0.4f, 1.0f } } },
          std::vector<float> { 0.3f } },
        { "fewer values than channels: an empty block", 1, { { 2, { 0.7f } } }, std::vector<float>() },
        { "interleaved without data: nothing", 480, { { 2, stereo, false } }, std::nullopt },
        { "no buffers: nothing", 480, {}, std::nullopt },
        { "no frames: nothing", 0, { { 2, stereo } }, std::nullopt },
        { "two channel buffers: (L + R) / 2", 512, { { 1, left }, { 1, right } }, leftRight },
        { "a third buffer changes nothing", 512, { { 1, left }, { 1, right }, { 1, std::vector<float>(512, 1.0f) } },
          leftRight },
        { "second channel without data: nothing", 512, { { 1, left }, { 1, right, false } }, std::nullopt },
        { "first channel without data: nothing", 512, { { 1, left, false }, { 1, right } }, std::nullopt },
        { "channel buffers of unequal length: the shorter", 3, { { 1, { 1.0f, 1.0f, 1.0f } }, { 1, { 0.0f, 0.5f } } },
          std::vector<float> { 0.5f, 0.75f } },
    };

    // An assertion, because without a running stream the cases that expect nothing would pass for
    // the wrong reason.
    ASSERT_EQ(startNow(), std::nullopt);
    for (const Case& c : cases) {
        // All cases share one stream, so blocks left from the previous case would spoil the count.
        blocks.clear();
        fake.deliver(0, c.frameCount, c.buffers);
        time.runReady();
        if (!c.expected) {
            EXPECT_TRUE(blocks.empty()) << c.what;
            continue;
        }
        // Both size checks are fatal because the loop below indexes the two vectors in step.
        ASSERT_EQ(blocks.size(), 1u) << c.what;
        ASSERT_EQ(blocks[0].size(), c.expected->size()) << c.what;
        for (size_t i = 0; i < blocks[0].size(); ++i)
            ASSERT_NEAR(blocks[0][i], (*c.expected)[i], 1e-6) << c.what << " at " << i;
    }
}

// The queue is run before each change of handler, so no block is under way when the handler is
// swapped. The block 0.4 arrives while no handler is set and must turn up in neither list.
TEST_F(SystemAudioCaptureTest, BlocksGoToTheHandlerOfTheMomentInOrder)
{
    ASSERT_EQ(startNow(), std::nullopt);
    Blocks later;
    fake.deliver(0, 1, { { 1, { 0.1f } } });
    fake.deliver(0, 1, { { 1, { 0.2f } } });
    time.runReady();
    capture.setOnSamples([&](std::vector<float> samples) { later.push_back(std::move(samples)); });
    fake.deliver(0, 1, { { 1, { 0.3f } } });
    time.runReady();
    capture.setOnSamples(nullptr);
    fake.deliver(0, 1, { { 1, { 0.4f } } });
    time.runReady();

    EXPECT_EQ(blocks, (Blocks { { 0.1f }, { 0.2f } }));
    EXPECT_EQ(later, (Blocks { { 0.3f } }));
}

TEST_F(SystemAudioCaptureTest, AFailedStartPassesTheErrorOnAndStoresNothing)
{
    fake.startError = "Connection refused";
    EXPECT_EQ(startNow(), "Connection refused");
    // The fake's record outlives the stream it describes, so it can still be asked after the
    // stream is gone.
    EXPECT_TRUE(fake.streams()[0]->destroyed);

    capture.stop();
    time.runReady();
    // Zero calls show that the failed stream was not kept: the stop above found nothing to act on.
    EXPECT_EQ(fake.streams()[0]->stopCalls, 0);
}

TEST_F(SystemAudioCaptureTest, StopTakesTheStreamAtOnceAndStopsItInATaskOfItsOwn)
{
    capture.stop(); // no stream: nothing at all
    // Not even an empty task may be queued when there is nothing to stop.
    EXPECT_EQ(time.pendingCount(), 0u);

    ASSERT_EQ(startNow(), std::nullopt);
    const auto& stream = fake.streams()[0];
    capture.stop();
    EXPECT_EQ(stream->stopCalls, 0); // not yet: the platform finishes stopping later
    capture.stop();                  // the stream is already gone from the capture
    time.runReady();
    // Two calls to stop() lead to a single stop of the stream, since the first one already took
    // it.
    EXPECT_EQ(stream->stopCalls, 1);
    EXPECT_TRUE(stream->destroyed);
}

TEST_F(SystemAudioCaptureTest, ThePlatformStoppingTheStreamIsReportedAndChangesNothing)
{
    std::vector<std::optional<std::string>> stops;
    capture.setOnStopped([&](std::optional<std::string> error) { stops.push_back(std::move(error)); });
    ASSERT_EQ(startNow(), std::nullopt);

    fake.fail(0, "Connection terminated");
    time.runReady();
    // Comparing the whole list also checks that the failure is reported once, with its text
    // unchanged.
    EXPECT_EQ(stops, (std::vector<std::optional<std::string>> { "Connection terminated" }));

    // The stream is still stored: the owner's stop ends it.
    capture.stop();
    time.runReady();
    EXPECT_EQ(fake.streams()[0]->stopCalls, 1);
}

TEST_F(SystemAudioCaptureTest, StartingAgainStopsTheStoredStreamBeforeTheNewOneRuns)
{
    ASSERT_EQ(startNow(), std::nullopt);
    ASSERT_EQ(startNow(), std::nullopt);

    // The order is the point: "stop 0" comes before "running 1", so the two streams never run side
    // by side.
    EXPECT_EQ(fake.events(), (std::vector<std::string> { "running 0", "stop 0", "running 1" }));
    EXPECT_FALSE(fake.streams()[1]->stopped);
    capture.stop();
    time.runReady();
    EXPECT_TRUE(fake.streams()[1]->stopped);
}

TEST_F(SystemAudioCaptureTest, OfTwoStartsUnderWayOnlyTheLastToCompleteKeepsRunning)
{
    // Completions are now released by hand, which leaves both starts open at the same time. Stream
    // 0 was not yet running when the second start was called, and it still has to end up stopped.
    fake.completeAtOnce = false;
    std::vector<std::optional<std::string>> answers;
    capture.start([&](std::optional<std::string> error) { answers.push_back(error); });
    capture.start([&](std::optional<std::string> error) { answers.push_back(error); });
    fake.completeStart(0);
    fake.completeStart(1);
    time.runReady();

    // Being overtaken is not an error: both callers are told that their start succeeded.
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>> { std::nullopt, std::nullopt }));
    EXPECT_TRUE(fake.streams()[0]->stopped);
    EXPECT_FALSE(fake.streams()[1]->stopped);
}

// Does without the fixture so that the capture can end in the inner scope while the clock and the
// fake live on to be checked. At that point its three streams are in different states: stop
// queued, running, and start completion queued. The queue is not run again afterwards, so the
// destructor itself has to bring about what is checked.
TEST(SystemAudioCapture, GoingAwayStopsEveryStreamItMade)
{
    test::VirtualTime time;
    FakeSystemAudio fake;
    {
        SystemAudioCapture capture(fake.factory(), time);
        capture.start([](std::optional<std::string>) {});
        time.runReady();
        capture.stop(); // its stop task is still queued
        capture.start([](std::optional<std::string>) {});
        time.runReady();
        capture.start([](std::optional<std::string>) {}); // its completion is still queued
    }
    ASSERT_EQ(fake.streams().size(), 3u);
    for (const auto& stream : fake.streams())
        EXPECT_TRUE(stream->stopped);
    // No task may stay behind that could run after the capture is gone.
    EXPECT_EQ(time.pendingCount(), 0u);
}

} // namespace
} // namespace quillon
