#include "audio/audio_streamer.h"

#include "audio/opus_codec.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/test_signals.h"
#include "support/virtual_time.h"
#include "wire/control_datagram.h"
#include "wire/eco_anchor.h"
#include "wire/eco_base36.h"
#include "wire/timed_audio_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr float kSilentLevel = -1.0f / 3.0f;
constexpr double kToneHz = 1000; // ten whole periods per 480-sample frame
const std::string kPhone = "127.0.0.2";
const std::string kOther = "127.0.0.3";

// The virtual uptime moved by `shiftUs` (to reach a given uptime, or make one pause 1 ms
// longer), and a wall clock that a test may pin.
class TestClock final : public Clock {
public:
    explicit TestClock(const test::VirtualTime& time) : m_time(time) {}
    int64_t uptimeUs() const override { return m_time.uptimeUs() + shiftUs; }
    WallTime now() const override { return wall.value_or(m_time.now()); }

    int64_t shiftUs = 0;
    std::optional<WallTime> wall;

private:
    const test::VirtualTime& m_time;
};

struct Datagram {
    Bytes bytes;
    std::string host;
    uint16_t port;
};

struct TimedFrame {
    uint8_t sid;
    uint32_t seq;
    Bytes packet;
};

std::optional<TimedFrame> timedFrame(const Bytes& bytes)
{
    const auto header = TimedAudioHeader::parse(bytes);
    if (!header)
        return std::nullopt;
    return TimedFrame { header->sid, header->seq, Bytes(header->packet.begin(), header->packet.end()) };
}

std::optional<Eco::Anchor> anchorOf(const Bytes& bytes)
{
    const auto control = ControlDatagram::parse(bytes);
    if (!control || control->type != 0x3C)
        return std::nullopt;
    return Eco::Anchor::parse(control->text);
}

std::vector<float> decodeAll(const std::vector<Bytes>& packets)
{
    OpusCodec::DecoderHandle decoder(OpusCodec::decoderCreate());
    std::vector<float> samples;
    std::vector<float> frame(OpusCodec::kMaxFrameSamples);
    for (const Bytes& packet : packets) {
        const int n = OpusCodec::decodeFloat(decoder.get(), packet.data(), int32_t(packet.size()),
                                             frame.data(), int(frame.size()));
        EXPECT_EQ(n, AudioFormat::kFrame);
        samples.insert(samples.end(), frame.begin(), frame.begin() + std::max(n, 0));
    }
    return samples;
}

// The last `frames` frames of decoded audio.
std::span<const float> tail(const std::vector<float>& samples, size_t frames)
{
    const size_t count = std::min(samples.size(), frames * AudioFormat::kFrame);
    return std::span<const float>(samples).last(count);
}

// A streamer on virtual time whose datagrams are recorded.
struct Rig {
    test::VirtualTime time;
    TestClock clock { time };
    std::vector<Datagram> sent;
    AudioStreamer streamer { [this](std::span<const uint8_t> bytes, const std::string& host,
                                    uint16_t port) { sent.push_back({ Bytes(bytes.begin(), bytes.end()), host, port }); },
                             time, clock };
    std::vector<float> tone = signal::sine(kToneHz, 4 * AudioFormat::kSampleRate);
    size_t tonePos = 0;

    // Starts the streamer; the next tick() is its first fire.
    void start()
    {
        streamer.start();
        time.advance(20ms);
    }
    void tick() { time.advance(10ms); }

    // The next `count` samples of one continuous tone.
    std::span<const float> nextTone(size_t count)
    {
        const auto block = std::span<const float>(tone).subspan(tonePos, count);
        tonePos += count;
        return block;
    }

    // One character per tick: 'T' a frame with the tone, 's' a silent frame, '-' nothing sent
    // and the level at 0 ('?' for anything else).
    std::string run(int ticks, const std::function<void()>& beforeEachTick = {})
    {
        std::string pattern;
        for (int i = 0; i < ticks; ++i) {
            if (beforeEachTick)
                beforeEachTick();
            const size_t before = sent.size();
            tick();
            const float level = streamer.level();
            const bool any = sent.size() > before;
            if (!any)
                pattern += level == 0 ? '-' : '?';
            else if (std::abs(level - kSilentLevel) < 1e-4f)
                pattern += 's';
            else
                pattern += std::abs(level - 0.8495f) < 0.01f ? 'T' : '?'; // rms 0.354: -9 dB
        }
        return pattern;
    }

    std::vector<Datagram> sentTo(const std::string& host) const
    {
        std::vector<Datagram> out;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(out),
                     [&](const Datagram& d) { return d.host == host; });
        return out;
    }
    std::vector<Bytes> audioTo(const std::string& host) const
    {
        std::vector<Bytes> out;
        for (const Datagram& d : sentTo(host)) {
            if (!ControlDatagram::isControl(d.bytes))
                out.push_back(d.bytes);
        }
        return out;
    }
};

class AudioStreamerTest : public testing::Test, public Rig {};

TEST_F(AudioStreamerTest, MacSoundWaitsFor30msThenFollowsTheBufferAndKeepsThePaceWhenItRunsDry)
{
    streamer.setTargets({ { kPhone, 9000 } });
    start();
    const auto pushBlock = [&] { streamer.pushSystem(nextTone(480)); };

    // 480 samples per tick: silent until 1440 are buffered, then 10 ms of sound per tick.
    EXPECT_EQ(run(12, pushBlock), "ssTTTTTTTTTT");
    const std::vector<float> decoded = decodeAll(audioTo(kPhone));
    EXPECT_NEAR(signal::dominantFrequency(tail(decoded, 6), 900, 1100), kToneHz, 5);
    EXPECT_NEAR(signal::rms(tail(decoded, 6)), 0.354, 0.02);

    // The capture stops: the 960 samples left play out, then silence every 10 ms.
    EXPECT_EQ(run(100), "TT" + std::string(98, 's'));
    EXPECT_LT(signal::rms(tail(decodeAll(audioTo(kPhone)), 10)), 1e-3);

    // It comes back: 30 ms gather again before the sound plays.
    EXPECT_EQ(run(6, pushBlock), "ssTTTT");
    for (const Datagram& d : sent)
        EXPECT_EQ(d.port, 9000);
}

// Mac sound in blocks of `block` samples every `periodUs`, each up to `lateUs` late, as sound
// servers hand them over; from `soonerAtUs` on every block comes 8 ms sooner (the server's
// latency fell). The sound is a tone for 100 ms of every 300 ms. Gives the time from each
// tone's first block to the first frame that carries it, and the underruns.
struct LeadRun {
    std::vector<int64_t> delaysUs;
    uint64_t underruns = 0;
};

LeadRun runBlocks(size_t block, int64_t periodUs, int64_t lateUs, int64_t soonerAtUs, int64_t lengthUs)
{
    test::VirtualTime time;
    TestClock clock { time };
    std::optional<int64_t> onsetUs; // of the tone not yet sent
    LeadRun run;
    AudioStreamer* sender = nullptr;
    AudioStreamer streamer(
        [&](std::span<const uint8_t>, const std::string&, uint16_t) {
            if (onsetUs && sender->level() > kSilentLevel + 1e-4f) {
                run.delaysUs.push_back(clock.uptimeUs() - *onsetUs);
                onsetUs.reset();
            }
        },
        time, clock);
    sender = &streamer;
    streamer.setTargets({ { kPhone, 8765 } });
    const int64_t startUs = clock.uptimeUs();
    streamer.start();
    const std::vector<float> tone = signal::sine(kToneHz, int(block));
    const std::vector<float> silence(block, 0.0f);
    std::mt19937 random(1);
    std::uniform_int_distribution<int64_t> late(0, lateUs);
    bool wasTone = true;
    for (int64_t i = 0;; ++i) {
        const int64_t dueUs = i * periodUs;
        const int64_t atUs = dueUs + late(random) - (dueUs >= soonerAtUs ? 8'000 : 0);
        if (atUs >= lengthUs)
            break;
        time.advance(std::chrono::microseconds(std::max<int64_t>(0, startUs + atUs - clock.uptimeUs())));
        const bool isTone = dueUs % 300'000 >= 150'000 && dueUs % 300'000 < 250'000;
        if (isTone && !wasTone && !onsetUs)
            onsetUs = clock.uptimeUs();
        wasTone = isTone;
        streamer.pushSystem(isTone ? tone : silence);
    }
    run.underruns = streamer.underruns();
    return run;
}

// The lead kept is the same whichever block size crossed the 30 ms, and wherever blocks fall
// between ticks: a tone's first sample leaves at most 10 ms before 30 ms past its block (or
// after it by the slack and how late blocks come). Blocks late by 3 ms never run the sender dry.
TEST(AudioStreamer, KeepsThe30msLeadForAnyBlockSizeWithoutAnUnderrun)
{
    struct Case {
        const char* name;
        size_t block;
        int64_t periodUs;
        int64_t soonerAtUs;
    };
    constexpr int64_t kNever = INT64_MAX;
    const Case cases[] = {
        { "5 ms blocks", 240, 5'000, kNever },
        { "10 ms blocks", 480, 10'000, kNever },
        { "10.2 ms blocks", 490, 10'208, kNever },
        { "21.3 ms quanta", 1024, 21'333, kNever },
        { "42.7 ms quanta", 2048, 42'667, kNever },
        { "10 ms blocks, 8 ms sooner after 1 s", 480, 10'000, 1'000'000 },
        { "21.3 ms quanta, 8 ms sooner after 1 s", 1024, 21'333, 1'000'000 },
    };
    constexpr int64_t kLateUs = 3'000;
    constexpr int64_t kKeptUs = AudioStreamer::kKeptLead * 1000 / AudioFormat::kSamplesPerMs;
    constexpr int64_t kSlackUs = AudioStreamer::kLeadSlack * 1000 / AudioFormat::kSamplesPerMs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LeadRun run = runBlocks(c.block, c.periodUs, kLateUs, c.soonerAtUs, 4'000'000);
        EXPECT_EQ(run.underruns, 0u);
        ASSERT_EQ(run.delaysUs.size(), 13u);
        for (size_t i = 0; i < run.delaysUs.size(); ++i) {
            // The onsets from 1050 to 1950 ms may still see the sooner blocks' excess: the
            // window that drops it ends within two windows of the change.
            if (c.soonerAtUs != kNever && i >= 3 && i <= 6)
                continue;
            SCOPED_TRACE(i);
            EXPECT_GT(run.delaysUs[i], kKeptUs - 10'000 - kLateUs);
            EXPECT_LE(run.delaysUs[i], kKeptUs + kSlackUs + kLateUs);
        }
    }
}

TEST_F(AudioStreamerTest, BuffersKeepTheNewest40msOnceTheyPass100ms)
{
    struct Case {
        const char* name;
        bool mic;
        std::vector<size_t> blocks;
        std::string pattern;
    };
    const Case cases[] = {
        { "4800 fit", false, { 4800 }, "TTTTTTTTTTss" },
        { "5000 leave 1920", false, { 5000 }, "TTTTssssssss" },
        { "4000 then 1000 leave 1920", false, { 4000, 1000 }, "TTTTssssssss" },
        { "1000 never prime", false, { 1000 }, "ssssssssssss" },
        { "an empty block starts the Mac sound", false, { 0 }, "ssssssssssss" },
        { "microphone 5000 leave 1920", true, { 5000 }, "TTTT--------" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.streamer.setTargets({ { kPhone, 8765 } });
        rig.streamer.setMicOpen(c.mic);
        for (size_t block : c.blocks) {
            if (c.mic)
                rig.streamer.pushMic(rig.nextTone(block));
            else
                rig.streamer.pushSystem(rig.nextTone(block));
        }
        rig.start();
        EXPECT_EQ(rig.run(int(c.pattern.size())), c.pattern);
    }
}

TEST_F(AudioStreamerTest, MicrophoneAloneSendsOnlyWholeFrames)
{
    streamer.setTargets({ { kPhone, 8765 } });
    start();
    streamer.setMicOpen(true);
    EXPECT_EQ(run(8, [&] { streamer.pushMic(nextTone(300)); }), "-T-TT-TT");

    // Samples pushed while it is closed are dropped, and closing drops what was buffered.
    streamer.setMicOpen(false);
    streamer.pushMic(nextTone(960));
    streamer.setMicOpen(true);
    EXPECT_EQ(run(1), "-");
    streamer.pushMic(nextTone(960));
    streamer.setMicOpen(false);
    streamer.setMicOpen(true);
    EXPECT_EQ(run(1), "-");
    streamer.pushMic(nextTone(480));
    EXPECT_EQ(run(2), "T-");
}

TEST_F(AudioStreamerTest, MicrophoneIsAddedToMacSoundAndTheSumClamped)
{
    struct Case {
        const char* name;
        float micGain;
    };
    for (const Case c : { Case { "full scale plus full scale", 1.0f }, Case { "opposite phase", -1.0f } }) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.streamer.setTargets({ { kPhone, 8765 } });
        rig.streamer.setMicOpen(true);
        const std::vector<float> system = signal::sine(kToneHz, 2400, 1.0f);
        std::vector<float> mic = system;
        std::vector<float> expected(system.size());
        for (size_t i = 0; i < system.size(); ++i) {
            mic[i] *= c.micGain;
            expected[i] = std::clamp(system[i] + mic[i], -1.0f, 1.0f);
        }
        rig.streamer.pushSystem(system);
        rig.streamer.pushMic(mic);
        rig.start();
        rig.run(5);

        const std::vector<float> decoded = decodeAll(rig.audioTo(kPhone));
        ASSERT_EQ(decoded.size(), 5u * AudioFormat::kFrame);
        const auto settled = tail(decoded, 3);
        EXPECT_NEAR(signal::rms(settled), signal::rms(expected), 0.05);
        EXPECT_LT(*std::max_element(settled.begin(), settled.end()), 1.1f);
    }
}

TEST_F(AudioStreamerTest, MutedSendsSilentFramesAndTheBufferStillDrains)
{
    streamer.setTargets({ { kPhone, 8765 } });
    streamer.setMuted(true);
    start();
    const auto pushBlock = [&] { streamer.pushSystem(nextTone(480)); };
    EXPECT_EQ(run(8, pushBlock), "ssssssss");
    EXPECT_NEAR(streamer.level(), kSilentLevel, 1e-4);
    EXPECT_LT(signal::rms(decodeAll(audioTo(kPhone))), 1e-3);

    // The buffer moved on while muted: unmuted, only the last 960 samples are left to play.
    streamer.setMuted(false);
    EXPECT_EQ(run(4), "TTss");
}

TEST_F(AudioStreamerTest, StartTwiceRunsOneTimerAndStopEmptiesTheBuffers)
{
    streamer.setTargets({ { kPhone, 8765 } });
    streamer.start();
    start();
    const auto pushBlock = [&] { streamer.pushSystem(nextTone(480)); };
    EXPECT_EQ(run(10, pushBlock), "ssTTTTTTTT"); // one datagram per tick, not two
    EXPECT_EQ(sent.size(), 10u);

    streamer.stop();
    EXPECT_EQ(streamer.level(), 0);
    time.advance(1s);
    EXPECT_EQ(sent.size(), 10u);

    // After a restart nothing flows until Mac sound arrives again, and the 960 samples that
    // were buffered before the stop are gone.
    start();
    EXPECT_EQ(run(3), "---");
    streamer.pushSystem({});
    EXPECT_EQ(run(2), "ss");
}

TEST_F(AudioStreamerTest, TimedFormGoesToPhonesMarkedWithinTheLast120Seconds)
{
    const WallTime now = 1'900'000'000.0;
    clock.wall = now;
    struct Case {
        std::string host;
        std::optional<WallTime> mark;
        bool timed;
    };
    const Case cases[] = {
        { "127.0.0.11", now - 119, true },
        { "127.0.0.12", now - 121, false },
        { "127.0.0.13", now - 120, false },
        { "127.0.0.14", now + 30, true }, // a mark from the future counts
        { "127.0.0.15", std::nullopt, false },
    };
    AudioStreamer::Targets targets;
    for (const Case& c : cases) {
        targets[c.host] = 8765;
        if (c.mark)
            streamer.markTimedPeer(c.host, *c.mark);
    }
    streamer.setTargets(targets);
    streamer.setTimedMode(true, 120);
    streamer.pushSystem({});
    start();
    tick();

    std::optional<Bytes> packet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::vector<Datagram> got = sentTo(c.host);
        ASSERT_EQ(got.size(), c.timed ? 2u : 1u);
        const Bytes& audio = got.back().bytes;
        if (!packet)
            packet = timedFrame(audio) ? timedFrame(audio)->packet : audio;
        if (c.timed) {
            EXPECT_TRUE(anchorOf(got.front().bytes));
            const auto frame = timedFrame(audio);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->sid, 1);
            EXPECT_EQ(frame->seq, 0u);
            EXPECT_EQ(frame->packet, *packet); // encoded once, the same bytes for everyone
        } else {
            EXPECT_EQ(audio, *packet);
        }
    }

    // A forgotten mark turns the phone back to the bare form.
    streamer.forgetTimedPeer("127.0.0.11");
    sent.clear();
    tick();
    EXPECT_EQ(audioTo("127.0.0.11").front(), audioTo("127.0.0.15").front());
}

TEST_F(AudioStreamerTest, SessionStartsWithThreeAnchorsThenOneEachSecondAlwaysBeforeItsFrame)
{
    streamer.setTargets({ { kPhone, 9000 }, { kOther, 8765 } });
    streamer.markTimedPeer(kPhone, clock.now());
    streamer.setTimedMode(true, 120);
    streamer.pushSystem({});
    start();
    std::vector<int> anchoredFrames;
    for (int frame = 0; frame < 250; ++frame) {
        sent.clear();
        tick();
        const std::vector<Datagram> got = sentTo(kPhone);
        ASSERT_FALSE(got.empty());
        const auto audio = timedFrame(got.back().bytes);
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->sid, 1);
        EXPECT_EQ(audio->seq, uint32_t(frame));
        if (got.size() == 2) {
            EXPECT_TRUE(anchorOf(got.front().bytes)); // the anchor leaves first
            anchoredFrames.push_back(frame);
        }
        EXPECT_LE(got.size(), 2u);
        EXPECT_EQ(sentTo(kOther).size(), 1u); // no anchor, no header for the bare phone
    }
    EXPECT_EQ(anchoredFrames, (std::vector<int> { 0, 1, 2, 102, 202 }));
}

TEST_F(AudioStreamerTest, AnchorOfSession1AtUptime5sCarriesT0PlusTheTargetLatency)
{
    streamer.setTargets({ { kPhone, 9000 } });
    streamer.markTimedPeer(kPhone, clock.now());
    streamer.setTimedMode(true, 120);
    streamer.pushSystem({});
    clock.shiftUs = 5'000'000 - (time.uptimeUs() + 30'000); // the first fire reads 5,000,000
    streamer.start();
    time.advance(30ms);

    const std::string text = "1|0|31qm8|o48m10";
    Bytes expected { 0xFF, 0xFF, 0xFF, 0xFF, 0x3C };
    expected.insert(expected.end(), text.begin(), text.end());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, expected);
    EXPECT_EQ(sent[0].port, 9000);
    EXPECT_TRUE(timedFrame(sent[1].bytes));
}

TEST(AudioStreamer, WhatEndsATimedSession)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> interrupt; // runs between frame 4 and the next; may tick
        bool newSession;
    };
    const auto pause = [](int64_t extraUs) {
        return [extraUs](Rig& rig) {
            rig.streamer.setTargets({});
            rig.run(9); // nothing sent
            rig.clock.shiftUs += extraUs;
            rig.streamer.setTargets({ { kPhone, 8765 } });
        };
    };
    const Case cases[] = {
        { "a pause of exactly 100 ms", pause(0), false },
        { "a pause of 101 ms", pause(1000), true },
        { "timed mode off for one frame",
          [](Rig& rig) {
              rig.streamer.setTimedMode(false, 250);
              rig.tick();
              rig.streamer.setTimedMode(true, 250);
          },
          true },
        { "the phone not timed for one frame",
          [](Rig& rig) {
              rig.streamer.forgetTimedPeer(kPhone);
              rig.tick();
              rig.streamer.markTimedPeer(kPhone, rig.clock.now());
          },
          true },
        { "a stop and a restart within 100 ms",
          [](Rig& rig) {
              rig.streamer.stop();
              rig.streamer.pushSystem({});
              rig.start(); // the next tick comes 30 ms after the last frame
          },
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.streamer.setTargets({ { kPhone, 8765 } });
        rig.streamer.markTimedPeer(kPhone, rig.clock.now());
        rig.streamer.setTimedMode(true, 250);
        rig.streamer.pushSystem({});
        rig.start();
        rig.run(5);
        c.interrupt(rig);
        rig.sent.clear();
        const int64_t nowUs = rig.clock.uptimeUs() + 10'000;
        rig.tick();

        ASSERT_FALSE(rig.sent.empty());
        const auto frame = timedFrame(rig.sent.back().bytes);
        ASSERT_TRUE(frame);
        const auto anchor = anchorOf(rig.sent.front().bytes);
        if (c.newSession) {
            EXPECT_EQ(frame->sid, 2);
            EXPECT_EQ(frame->seq, 0u);
            ASSERT_TRUE(anchor);
            EXPECT_EQ(anchor->sid, "2");
            EXPECT_EQ(anchor->t0, nowUs + 250'000);
        } else {
            EXPECT_EQ(frame->sid, 1);
            EXPECT_EQ(frame->seq, 5u);
            EXPECT_FALSE(anchor);
        }
    }
}

// A timed stream with sound captured in 10 ms blocks on a queue of its own; 100 ms into it the
// sender's queue gets no time for `hold` (a busy machine); the run ends `length` after the start.
struct HeldRun {
    std::vector<Bytes> datagrams;   // all of them, in sending order
    size_t sentWhileHeld = 0;       // before the hold's last microsecond
    size_t framesAtHoldEnd = 0;     // audio datagrams sent the moment the hold ended
    int64_t holdEndUs = 0;
};

HeldRun runWithHold(std::chrono::microseconds hold, std::chrono::microseconds length)
{
    Rig rig;
    rig.streamer.setTargets({ { kPhone, 8765 } });
    rig.streamer.markTimedPeer(kPhone, rig.clock.now() + 10);
    rig.streamer.setTimedMode(true, 120);
    const auto capture = rig.time.makeSerialQueue("test.capture", QueuePriority::userInteractive);
    // Blocks land 5 ms off the sender's deadlines, so their order never hangs on a tie.
    const auto blocks = capture->startTimer(5ms, 10ms, 0us, [&] { rig.streamer.pushSystem(rig.nextTone(480)); });
    rig.streamer.start();
    rig.time.advance(100ms);

    HeldRun run;
    const size_t before = rig.sent.size();
    if (hold > 0us) {
        rig.time.hold("quillon.stream", hold);
        rig.time.advance(hold - 1us);
        run.sentWhileHeld = rig.sent.size() - before;
        rig.time.advance(1us);
        run.holdEndUs = rig.clock.uptimeUs();
        for (size_t i = before + run.sentWhileHeld; i < rig.sent.size(); ++i)
            run.framesAtHoldEnd += ControlDatagram::isControl(rig.sent[i].bytes) ? 0 : 1;
    }
    rig.time.advance(length - 100ms - hold);
    for (const Datagram& d : rig.sent)
        run.datagrams.push_back(d.bytes);
    return run;
}

// A late queue changes when frames leave, never which ones, their order, their sequence numbers
// or the session: the same datagrams as on a queue that was never late. Up to 65 ms late the
// 100 ms buffer still holds everything captured meanwhile.
TEST(AudioStreamer, ALateQueueSendsEveryFrameThatFellDueInOrderOnce)
{
    const HeldRun onTime = runWithHold(0us, 300ms);
    ASSERT_EQ(onTime.datagrams.size(), 3u + 28u); // three anchors, frames at 30 … 300 ms
    for (const auto hold : { 15ms, 35ms, 65ms }) {
        SCOPED_TRACE(hold.count());
        const HeldRun late = runWithHold(hold, 300ms);
        EXPECT_EQ(late.sentWhileHeld, 0u);
        EXPECT_EQ(late.framesAtHoldEnd, size_t(hold / AudioStreamer::kTickInterval));
        EXPECT_EQ(late.datagrams, onTime.datagrams);
    }
}

// Past kMaxCatchUpFrames only the newest frames go, in a new timed session whose play-out times
// follow their deadlines; the pace then goes on at one frame a deadline.
TEST(AudioStreamer, AStallPastTheCatchUpLimitSendsTheNewestFramesInANewSession)
{
    const HeldRun run = runWithHold(1500ms, 1800ms);
    EXPECT_EQ(run.sentWhileHeld, 0u);
    ASSERT_EQ(run.framesAtHoldEnd, size_t(AudioStreamer::kMaxCatchUpFrames));

    std::vector<std::pair<int, uint32_t>> frames; // (sid, seq)
    std::optional<Eco::Anchor> firstAnchorOfSession2;
    for (const Bytes& bytes : run.datagrams) {
        if (const auto frame = timedFrame(bytes))
            frames.push_back({ frame->sid, frame->seq });
        else if (const auto anchor = anchorOf(bytes); anchor && anchor->sid == "2" && !firstAnchorOfSession2)
            firstAnchorOfSession2 = anchor;
    }
    const size_t before = 8; // 30 … 100 ms
    const size_t after = 20; // 1610 … 1800 ms
    ASSERT_EQ(frames.size(), before + AudioStreamer::kMaxCatchUpFrames + after);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const bool first = i < before;
        EXPECT_EQ(frames[i].first, first ? 1 : 2);
        EXPECT_EQ(frames[i].second, first ? uint32_t(i) : uint32_t(i - before));
    }
    // Its first frame is the one due 90 ms before the hold ended; it plays 120 ms after that.
    ASSERT_TRUE(firstAnchorOfSession2);
    EXPECT_EQ(firstAnchorOfSession2->t0, run.holdEndUs - 90'000 + 120'000);
}

TEST_F(AudioStreamerTest, SessionIdsCountFromOneAndWrapBelow46656)
{
    streamer.setTargets({ { kPhone, 8765 } });
    streamer.markTimedPeer(kPhone, clock.now() + 1e6); // stays fresh through the long run
    streamer.pushSystem({});
    start();
    for (uint32_t session = 1; session <= 46'657; ++session) {
        streamer.setTimedMode(false, 120); // ends the running session
        streamer.setTimedMode(true, 120);
        sent.clear();
        tick();
        const uint32_t expected = session % 46'656;
        if (session <= 2 || session == 256 || session >= 46'655) {
            SCOPED_TRACE(session);
            ASSERT_EQ(sent.size(), 2u);
            const auto anchor = anchorOf(sent[0].bytes);
            ASSERT_TRUE(anchor);
            EXPECT_EQ(anchor->sid, Eco::base36(expected));
            const auto frame = timedFrame(sent[1].bytes);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->sid, expected % 256);
        }
    }
}

// The batch form: one call a tick with the anchor ahead of the frames, and only the targets whose
// host parsed as dotted IPv4. New targets take effect at the next tick.
TEST(AudioStreamer, ATickHandsAllItsDatagramsToOneBatchAnchorsFirst)
{
    test::VirtualTime time;
    std::vector<std::vector<std::pair<Bytes, UDPAddress>>> batches;
    AudioStreamer streamer(
        [&](std::span<const UDPEndpoint::Outgoing> datagrams) {
            auto& batch = batches.emplace_back();
            for (const UDPEndpoint::Outgoing& datagram : datagrams)
                batch.push_back({ Bytes(datagram.bytes.begin(), datagram.bytes.end()), datagram.to });
        },
        time, time);
    streamer.setTargets({ { kPhone, 9000 }, { kOther, 9001 }, { "phone.local", 9002 } });
    streamer.markTimedPeer(kPhone, time.now());
    streamer.setTimedMode(true, 120);
    streamer.pushSystem({});
    streamer.start();
    time.advance(30ms); // the first tick

    ASSERT_EQ(batches.size(), 1u);
    const auto& first = batches[0];
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(anchorOf(first[0].first).has_value());
    EXPECT_EQ(first[0].second, UDPAddress::parse(kPhone, 9000));
    EXPECT_TRUE(timedFrame(first[1].first).has_value());
    EXPECT_EQ(first[1].second, UDPAddress::parse(kPhone, 9000));
    EXPECT_FALSE(ControlDatagram::isControl(first[2].first));
    EXPECT_FALSE(timedFrame(first[2].first).has_value());
    EXPECT_EQ(first[2].second, UDPAddress::parse(kOther, 9001));

    streamer.setTargets({ { kOther, 9001 } });
    time.advance(10ms);
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[1].size(), 1u);
    EXPECT_EQ(batches[1][0].second, UDPAddress::parse(kOther, 9001));
    streamer.stop();
}

// With real threads: stop must not free the encoder under a tick that is still sending.
TEST(AudioStreamerThreads, StopWaitsForARunningTickAndFreesTheEncoder)
{
    ThreadSerialQueue main("test.main", QueuePriority::userInitiated);
    LinuxDispatch dispatch(main);
    SystemClock clock;
    std::mutex mutex;
    std::condition_variable changed;
    bool inSend = false;
    bool release = false;
    int sends = 0;
    AudioStreamer streamer(
        [&](std::span<const uint8_t>, const std::string&, uint16_t) {
            std::unique_lock lock(mutex);
            ++sends;
            inSend = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        },
        dispatch, clock);
    streamer.setTargets({ { kPhone, 8765 } });
    streamer.pushSystem({});
    streamer.start();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return inSend; }));
    }

    auto stopped = std::async(std::launch::async, [&] { streamer.stop(); });
    EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    stopped.get();

    EXPECT_EQ(streamer.level(), 0);
    const int sendsAtStop = sends;
    streamer.pushSystem({});
    streamer.tick(); // the timer is gone: run one by hand; without an encoder it sends nothing
    EXPECT_EQ(sends, sendsAtStop);
}

} // namespace
} // namespace quillon
