#include "audio/audio_format.h"
#include "audio/opus_codec.h"
#include "models/mac_model.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_system_audio_source.h"
#include "support/eventually.h"
#include "support/model_fixture.h"
#include "support/pulse_test_tools.h"
#include "support/simulated_phone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::SimulatedPhone;

namespace {

constexpr const char* kDesktop = "127.0.0.2";
constexpr double kToneHz = 440;

// "Play desktop sound" end to end: another program plays a tone into the null sink, the real
// capture takes it, the model streams it to two simulated phones on loopback. The models run
// in virtual time, which the test moves along with real time while the sound flows.
class MacSoundItest : public test::SharedPulseTest {
protected:
    void SetUp() override
    {
        test::SharedPulseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fixture.services.systemAudio = PulseSystemAudioSource::factory(pulse);
        fixture.settings.setTextList("selectedPhones", { "Ann", "Bob" });
        model = fixture.makeModel();
        model->start();
        fixture.discover("ann", ann.address(), 8765, { { "name", "Ann" } });
        fixture.discover("bob", bob.address(), 8765, { { "name", "Bob" } });
    }

    void TearDown() override { model.reset(); }

    // Real time passes; virtual time follows it, so the 10 ms sender timer fires as it would.
    template <typename Done>
    bool flowUntil(Done done, std::chrono::milliseconds limit = 5s)
    {
        auto last = std::chrono::steady_clock::now();
        return test::waitUntil(
            done,
            [&](std::chrono::milliseconds left) {
                std::this_thread::sleep_for(std::min(left, 2ms));
                const auto now = std::chrono::steady_clock::now();
                fixture.time.advance(std::chrono::duration_cast<std::chrono::microseconds>(now - last));
                last = now;
                return true;
            },
            limit);
    }

    PulseContext pulse;
    test::ModelFixture fixture { kDesktop };
    SimulatedPhone ann { "127.0.0.3" };
    SimulatedPhone bob { "127.0.0.4" };
    std::shared_ptr<MacModel> model;
};

} // namespace

TEST_F(MacSoundItest, TheAcceptingPhoneHearsTheDesktopsToneAndStopEndsIt)
{
    test::TonePlayer player(kToneHz, 0.5f, sink);
    ASSERT_TRUE(player.started());

    model->toggleStreaming();
    ASSERT_TRUE(flowUntil([&] { return model->isStreaming(); })) << model->notice().value_or("");
    ASSERT_TRUE(flowUntil([&] { return ann.receivedControl(ControlType::playRequest).size() == 3 && bob.receivedControl(ControlType::playRequest).size() == 3; }));
    EXPECT_EQ(ann.receivedControl(ControlType::playRequest)[0].text(), fixture.hostInfo.computerName() + "\x01music");
    EXPECT_EQ(SimulatedPhone::audioCount(ann.received()), 0u); // nobody gets sound before accepting

    ann.sendControl(ControlType::accept, "", kDesktop);
    ASSERT_TRUE(flowUntil([&] { return model->linkOf(ann.address()) == LinkState::playing; }));
    ann.clear();
    ASSERT_TRUE(flowUntil([&] { return SimulatedPhone::audioCount(ann.received()) >= 200; }, 10s));

    // Bare Opus frames, one per 10 ms, carrying the tone.
    const auto frames = ann.received();
    OpusCodec::DecoderHandle decoder(OpusCodec::decoderCreate());
    std::vector<float> decoded;
    std::vector<float> buffer(OpusCodec::kMaxFrameSamples);
    int64_t firstUs = 0, lastUs = 0;
    for (const auto& frame : frames) {
        if (frame.isControl())
            continue;
        const int n = OpusCodec::decodeFloat(decoder.get(), frame.bytes.data(), static_cast<int32_t>(frame.bytes.size()),
                                             buffer.data(), static_cast<int>(buffer.size()));
        ASSERT_EQ(n, AudioFormat::kFrame);
        decoded.insert(decoded.end(), buffer.begin(), buffer.begin() + n);
        firstUs = firstUs ? firstUs : frame.arrivalUs;
        lastUs = frame.arrivalUs;
    }
    const double seconds = static_cast<double>(lastUs - firstUs) / 1e6;
    EXPECT_NEAR(static_cast<double>(SimulatedPhone::audioCount(frames) - 1) / seconds, 100.0, 15.0); // every 10 ms
    // The last second, once capture and sender are settled: a 0.5 sine, mixed to mono. A loaded
    // machine may starve the capture now and then; the level is judged where it played unbroken.
    const std::vector<float> lastSecond(decoded.end() - AudioFormat::kSampleRate, decoded.end());
    const std::vector<float> unbroken = test::longestUnbroken(lastSecond);
    ASSERT_GE(unbroken.size(), 12000u) << "the tone never came a quarter of a second unbroken";
    const std::vector<float> steady(unbroken.begin(), unbroken.begin() + 12000); // whole cycles
    EXPECT_NEAR(test::toneAmplitude(steady, kToneHz), 0.5, 0.1);
    EXPECT_LT(test::toneAmplitude(steady, 2 * kToneHz), 0.05);
    EXPECT_LT(test::toneAmplitude(steady, kToneHz * 1.5), 0.05);
    EXPECT_EQ(SimulatedPhone::audioCount(bob.received()), 0u);

    // Bob never answers: after 30 s its link gives up.
    fixture.time.advance(30s);
    EXPECT_EQ(model->linkOf(bob.address()), LinkState::noAnswer);

    ann.clear();
    bob.clear();
    model->toggleStreaming();
    fixture.time.advance(600ms);
    EXPECT_TRUE(ann.waitForControl(ControlType::stopPlaying, 3));
    EXPECT_TRUE(bob.waitForControl(ControlType::stopPlaying, 3)); // not idle: it was invited
    std::this_thread::sleep_for(50ms);
    const size_t afterStop = SimulatedPhone::audioCount(ann.received());
    flowUntil([] { return false; }, 300ms);
    EXPECT_EQ(SimulatedPhone::audioCount(ann.received()), afterStop); // the frames have ceased
    EXPECT_FALSE(model->isStreaming());
}
