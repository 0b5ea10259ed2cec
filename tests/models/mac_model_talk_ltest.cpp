/*
 * Runs the talk key against a simulated phone on a loopback address, so invitations, answers and
 * sound pass through real datagrams. The phone first asks to play on the desktop and is accepted;
 * holding the key then invites it in turn, and its accept opens the way for the sound. Model
 * timers run on virtual time while datagrams take real time, so the tests advance the clock and
 * then wait with pumpUntil or waitFor.
 */
#include "audio/audio_format.h"
#include "audio/opus_codec.h"
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "support/model_loopback.h"
#include "support/simulated_phone.h"
#include "support/test_signals.h"
#include "wire/phone_port.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::SimulatedPhone;

namespace {

using TalkBack = quillon::test::ModelLoopback;

} // namespace

TEST_F(TalkBack, APhonePlayingHereIsInvitedHearsTheMicrophoneAndIsStoppedAtRelease)
{
    SimulatedPhone phone("127.0.0.3");
    phone.sendControl(ControlType::playRequest, "Ann\x01voice", kDesktop);
    ASSERT_TRUE(pumpUntil([&] { return !model->rx().incoming().empty(); }));
    model->rx().accept(model->rx().incoming().front(), false);
    ASSERT_EQ(model->rx().active().size(), 1u);
    // Drops what the phone has received so far, such as the answer to its own request, before the
    // invitations are counted.
    phone.clear();

    model->setTalking(true);
    // Copies leave at 0, 300 and 600 ms, so this is the shortest advance that brings all three.
    fixture.time.advance(600ms);
    ASSERT_TRUE(phone.waitForControl(ControlType::playRequest, 3));
    for (const auto& invitation : phone.receivedControl(ControlType::playRequest))
        EXPECT_EQ(invitation.text(), fixture.hostInfo.computerName() + "\x01voice");

    phone.sendControl(ControlType::accept, "", kDesktop);
    ASSERT_TRUE(pumpUntil([&] { return model->linkOf("127.0.0.3") == LinkState::playing; }));

    // 100 ms of a 1 kHz tone from the microphone goes out as ten 10 ms Opus frames.
    fixture.pushToTalkMic.push(test::sineTone(4800, 1000.0, 0.5f));
    fixture.time.advance(100ms);
    ASSERT_TRUE(phone.waitFor([](const auto& all) { return SimulatedPhone::audioCount(all) >= 8; }));
    // One decoder serves all frames, in the order received, because Opus carries state from one
    // frame to the next.
    OpusCodec::DecoderHandle decoder(OpusCodec::decoderCreate());
    std::vector<float> decoded(OpusCodec::kMaxFrameSamples);
    double energy = 0;
    int samples = 0;
    for (const auto& datagram : phone.received()) {
        if (datagram.isControl())
            continue;
        const int n = OpusCodec::decodeFloat(decoder.get(), datagram.bytes.data(), static_cast<int32_t>(datagram.bytes.size()),
                                             decoded.data(), static_cast<int>(decoded.size()));
        ASSERT_EQ(n, AudioFormat::kFrame);
        for (int i = 0; i < n; ++i)
            energy += decoded[i] * decoded[i];
        samples += n;
    }
    // A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.35, so 0.2 leaves room for coding
    // loss. At least eight frames have arrived, so `samples` is not zero.
    EXPECT_GT(std::sqrt(energy / samples), 0.2); // the tone, not silence

    phone.clear();
    model->setTalking(false);
    fixture.time.advance(600ms);
    ASSERT_TRUE(phone.waitForControl(ControlType::stopPlaying, 3));
    for (const auto& stop : phone.receivedControl(ControlType::stopPlaying))
        EXPECT_EQ(stop.port, kPhonePort);
    EXPECT_EQ(model->linkOf("127.0.0.3"), LinkState::idle);
}

// The talk key let go while the desktop sound is still starting: once the capture runs, a phone
// that accepts gets the sound.
TEST_F(TalkBack, AReleaseWhileTheSoundStartsLeavesTheStreamWorking)
{
    SimulatedPhone phone("127.0.0.3");
    phone.sendControl(ControlType::playRequest, "Ann\x01voice", kDesktop);
    ASSERT_TRUE(pumpUntil([&] { return !model->rx().incoming().empty(); }));
    model->rx().accept(model->rx().incoming().front(), false);
    // Discovered and ticked as well as playing here, the phone can be invited both by the talk key
    // and by the stream.
    fixture.discover("a", "127.0.0.3", 8765, { { "name", "Ann" } });
    model->toggleSelection(model->discovery().devices().front());

    model->setTalking(true);
    fixture.systemAudio.completeAtOnce = false;
    model->toggleStreaming();
    fixture.time.runReady();
    // The release falls between the request for the capture and its completion. It ends the talk
    // link, so the stream must invite the phone anew once it runs, which the waiting link below
    // shows.
    model->setTalking(false);
    fixture.systemAudio.completeStart(0);
    fixture.time.runReady();
    ASSERT_TRUE(model->isStreaming());
    ASSERT_EQ(model->linkOf("127.0.0.3"), LinkState::waiting);

    phone.sendControl(ControlType::accept, "", kDesktop);
    ASSERT_TRUE(pumpUntil([&] { return model->linkOf("127.0.0.3") == LinkState::playing; }));
    phone.clear();
    for (int block = 0; block < 10; ++block)
        fixture.systemAudio.deliver(0, 480, { { 2, std::vector<float>(960, 0.5f) } });
    fixture.time.advance(100ms);
    EXPECT_TRUE(phone.waitFor([](const auto& all) { return SimulatedPhone::audioCount(all) >= 5; }));
}
