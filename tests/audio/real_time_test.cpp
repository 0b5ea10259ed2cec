// The render and network paths must not allocate: this binary counts heap allocations made by
// the current thread while a test asks for it. The counting operator new is defined here, once for
// the whole audio_tests binary.

#include "support/counting_new.h"

#include <gtest/gtest.h>

#include "audio/audio_streamer.h"
#include "audio/jitter_buffer.h"
#include "audio/mac_receiver.h"
#include "audio/voice_chain.h"
#include "platform/audio_output.h"
#include "support/manual_clock.h"
#include "support/opus_tone.h"
#include "support/test_signals.h"
#include "support/virtual_time.h"
#include "wire/eco_anchor.h"

namespace quillon {
namespace {

using test::allocationsIn;

TEST(RealTime, CountingSeesAnAllocation) {
    static int* volatile escaped = nullptr; // keeps the compiler from eliding the pair
    EXPECT_EQ(allocationsIn([] { escaped = new int(1); }), 1);
    delete escaped;
}

TEST(RealTime, JitterBufferPushAndPullAllocateNothing) {
    JitterBuffer jb(false);
    const std::vector<float> block = signal::sine(440, 480);
    std::vector<float> out(1024);
    auto concealer = [](float* samples, int capacity) {
        std::fill(samples, samples + capacity, 0.1f);
        return capacity;
    };
    EXPECT_EQ(allocationsIn([&] {
                  int64_t now = 1'000'000;
                  for (int i = 0; i < 500; ++i, now += 10'000) {
                      if (i % 7 != 3) { // some losses, concealed
                          jb.push(block.data(), 480, now);
                      }
                      jb.pull(out.data(), i % 2 ? 480 : 1024, now, ConcealFn::of(concealer));
                      jb.padSilence(i % 50 == 0 ? 5000 : 0);
                  }
              }),
              0);
}

TEST(RealTime, VoiceChainProcessAllocatesNothingAcrossLooksAndBlockSizes) {
    VoiceChain chain;
    std::vector<float> samples = signal::sine(300, 4096);
    for (int block : {480, 64, 1000, 4096}) {
        for (VoiceLook look : VoiceLook::allCases()) {
            chain.apply({look, {3, -3, 6, 0, -6}, -2});
            EXPECT_EQ(allocationsIn([&] {
                          for (int i = 0; i < 40; ++i) {
                              chain.process(samples.data(), block);
                          }
                      }),
                      0)
                << look.rawValue() << " in blocks of " << block;
        }
    }
}

// Bare mode, and timed mode while no phone announced timed audio (the same bare packets, sent
// after the timed path has looked at the clocks); through the batch send and through one call
// per datagram. Mac sound and the open microphone are mixed.
TEST(RealTime, StreamerTickAllocatesNothingOnceRunning) {
    for (bool timedMode : {false, true}) {
        for (bool batch : {false, true}) {
            test::VirtualTime time;
            int sends = 0;
            auto streamer =
                batch ? std::make_unique<AudioStreamer>(
                            [&](std::span<const UDPEndpoint::Outgoing> datagrams) { sends += int(datagrams.size()); },
                            time, time)
                      : std::make_unique<AudioStreamer>(
                            [&](std::span<const uint8_t>, const std::string&, uint16_t) { ++sends; }, time, time);
            streamer->setTargets({{"127.0.0.2", 9000}, {"127.0.0.3", 9001}, {"127.0.0.4", 9002}});
            streamer->setMicOpen(true);
            streamer->setTimedMode(timedMode, 120);
            streamer->start(); // virtual time stands still, so the timer never fires beside our ticks
            const std::vector<float> tone = signal::sine(440, 4 * AudioFormat::kFrame);
            const auto push = [&](int i) {
                const auto block = std::span(tone).subspan(size_t(i % 4) * AudioFormat::kFrame, AudioFormat::kFrame);
                streamer->pushSystem(block);
                streamer->pushMic(block);
            };
            // The first ticks prime the Mac sound.
            for (int i = 0; i < 4; ++i) {
                push(i);
                streamer->tick();
            }
            sends = 0;
            int64_t allocations = 0;
            for (int i = 0; i < 200; ++i) {
                push(i);
                allocations += allocationsIn([&] { streamer->tick(); });
            }
            const std::string what = std::string(timedMode ? "timed mode" : "bare") + (batch ? ", batch" : "");
            EXPECT_EQ(allocations, 0) << what;
            EXPECT_EQ(sends, 3 * 200) << what;
            EXPECT_GT(streamer->level(), 0.5f);
            streamer->stop();
        }
    }
}

// One output with a timed, anchored phone that loses frames, a bare phone that stops sending
// halfway (concealment, then an idle meter) and the microphone monitor; a second output with a
// phone of its own.
TEST(RealTime, ReceiverRenderAllocatesNothingOnceRunning) {
    const std::string timed = "10.0.0.2", bare = "10.0.0.3", elsewhere = "10.0.0.4";
    test::ManualClock clock;
    MacReceiver receiver(clock);
    receiver.setEcoAudio(true);
    receiver.setGateDb(-40);
    receiver.accept(timed, "Timed", "");
    receiver.accept(bare, "Bare", "");
    receiver.accept(elsewhere, "Elsewhere", "b");
    // Frame 0 due 120 ms after the first arrival, on a phone clock 1 s ahead of this one.
    receiver.setAnchor(timed, Eco::Anchor{"1", 0, clock.us + 1'120'000, "o48m10"});
    receiver.withPeer(timed, [](RxPeer& peer) { peer.clock.add(0, 1'000'000, 1'000'000, 0); });

    test::OpusTone timedTone(440), bareTone(660), otherTone(880);
    const std::vector<float> monitor = signal::sine(300, 480);
    std::vector<float> out(480), outB(480);
    std::vector<float> large(AudioOutput::kMaxRenderFrames + 1000); // the most an output asks for, and beyond
    int64_t allocations = 0;
    for (uint32_t seq = 0; seq < 400; ++seq, clock.us += 10'000) {
        if (seq % 9 != 4)
            receiver.handleAudio(test::timedDatagram(1, seq, timedTone.nextPacket()), timed);
        if (seq < 200)
            receiver.handleAudio(bareTone.nextPacket(), bare);
        receiver.handleAudio(otherTone.nextPacket(), elsewhere);
        receiver.pushLocal(monitor, "");
        const auto renderBoth = [&] {
            receiver.render("", out.data(), 480);
            receiver.render("b", outB.data(), 480);
        };
        allocations += allocationsIn(renderBoth); // from the first render on
        if (seq == 100)
            allocations += allocationsIn([&] { receiver.render("", large.data(), int(large.size())); });
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(signal::rms(out), 0.05);
    EXPECT_GT(signal::rms(outB), 0.05);
}

// Fault: the model set a peer's route under the receiver's lock by assigning the output's uid,
// which allocated there for any uid longer than the old one's room, while a render waited.
TEST(RealTime, RouteChangeAllocatesNothingInTheReceiver) {
    test::ManualClock clock;
    MacReceiver receiver(clock);
    receiver.accept("10.0.0.2", "Bob", "");
    const std::string uid = "alsa_output.usb-Focusrite_Scarlett_2i2_USB-00.analog-stereo";
    std::string route = uid; // made by the caller, before the lock
    EXPECT_EQ(allocationsIn([&] { receiver.setRoute("10.0.0.2", std::move(route)); }), 0);
    EXPECT_EQ(receiver.snapshot().at(0).route, uid);
}

} // namespace
} // namespace quillon
