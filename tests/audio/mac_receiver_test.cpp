#include "audio/mac_receiver.h"

#include "audio/audio_format.h"
#include "audio/audio_streamer.h"
#include "audio/mac_recorder.h"
#include "platform/audio_output.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/fixed_user_folders.h"
#include "support/manual_clock.h"
#include "support/opus_tone.h"
#include "support/temp_folder.h"
#include "support/test_signals.h"
#include "support/virtual_time.h"
#include "wire/control_datagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <future>
#include <numeric>
#include <tuple>
#include <thread>
#include <utility>

namespace quillon {
namespace {

using test::ManualClock;
using test::OpusTone;
using test::timedDatagram;

constexpr const char* kPhone = "10.0.0.2";
using AudioFormat::kFrame;

class MacReceiverTest : public ::testing::Test {
protected:
    void SetUp() override { receiver.accept(kPhone, "Bob", ""); }

    // kPhone again as a new peer, for the next case of a table.
    void renewPhone()
    {
        receiver.remove(kPhone);
        receiver.accept(kPhone, "Bob", "");
    }

    bool send(const std::vector<uint8_t>& bytes, std::string_view ip = kPhone)
    {
        return receiver.handleAudio(bytes, ip);
    }
    // The next frame of the tone in the timed form, arriving at `atUs`.
    void sendTimed(uint32_t seq, int64_t atUs, uint8_t sid = 7)
    {
        clock.us = atUs;
        send(timedDatagram(sid, seq, tone.nextPacket()));
    }

    // A copy of what `read` takes from the peer, under the receiver's lock.
    template <typename Read>
    auto peer(Read read, std::string_view ip = kPhone)
    {
        std::optional<decltype(read(std::declval<RxPeer&>()))> value;
        EXPECT_TRUE(receiver.withPeer(ip, [&](RxPeer& p) { value = read(p); })) << ip;
        return value.value_or(decltype(read(std::declval<RxPeer&>())) {});
    }
    int64_t fill(std::string_view ip = kPhone)
    {
        return peer([](RxPeer& p) { return p.jb.fill(); }, ip);
    }
    RxInbox& inbox(std::string_view ip = kPhone)
    {
        return *peer([](RxPeer& p) { return p.inbox; }, ip);
    }
    // The network thread's sequence tracker of the peer, under the inbox's lock.
    EcoSeqTracker seq(std::string_view ip = kPhone)
    {
        RxInbox& box = inbox(ip);
        MutexLock lock(box.lock);
        return box.seq;
    }
    void setSeq(const EcoSeqTracker& seq, std::string_view ip = kPhone)
    {
        RxInbox& box = inbox(ip);
        MutexLock lock(box.lock);
        box.seq = seq;
    }

    std::vector<float> render(std::string_view uid = "", int count = kFrame)
    {
        std::vector<float> out(static_cast<size_t>(count), 7.0f);
        receiver.render(uid, out.data(), count);
        return out;
    }

    ManualClock clock;
    MacReceiver receiver { clock };
    OpusTone tone;
};

// ---- Intake ----

TEST_F(MacReceiverTest, DatagramsOfUnknownSendersAreRefusedAndShortOnesOnlyCounted)
{
    EXPECT_FALSE(send(tone.nextPacket(), "10.0.0.9"));
    receiver.pushLocal(std::vector<float>(kFrame, 0.1f), "");
    EXPECT_FALSE(send(tone.nextPacket(), MacReceiver::kLocalKey)) << "the monitor has no decoder";

    clock.wall += 5;
    EXPECT_TRUE(send({ 0xF8, 0x01 }));
    EXPECT_EQ(inbox().packets, 1);
    EXPECT_EQ(inbox().heard, clock.wall);
    EXPECT_EQ(fill(), 0);

    EXPECT_TRUE(send({ 0x03, 0x00, 0x00 })) << "an Opus packet of zero frames does not decode";
    EXPECT_EQ(fill(), 0);
    EXPECT_TRUE(send(tone.nextPacket()));
    EXPECT_EQ(fill(), kFrame);
    EXPECT_EQ(inbox().packets, 3);
}

TEST_F(MacReceiverTest, TheTimedFormIsRecognisedOnlyWhileTimedAudioIsOn)
{
    // As a whole this is a packet of 63 frames, which Opus refuses; behind the timed header it is
    // one empty 10 ms frame, decoded as a loss.
    const std::vector<uint8_t> datagram { 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 7, 0, 0, 0, 5, 0xF0 };
    for (bool ecoAudio : { false, true }) {
        renewPhone();
        receiver.setEcoAudio(ecoAudio);
        EXPECT_TRUE(send(datagram));
        EXPECT_EQ(seq().have, ecoAudio);
        EXPECT_EQ(fill(), ecoAudio ? kFrame : 0);
    }
}

TEST_F(MacReceiverTest, TimedGapsOfUpToThreeFramesAreConcealedAndStaleFramesDropped)
{
    struct Case {
        std::vector<uint32_t> seqs;
        int64_t framesBuffered;
        uint64_t lost;
    };
    const Case cases[] = {
        { { 5, 6, 7 }, 3, 0 },
        { { 5, 6, 9 }, 5, 2 },  // two concealment frames before 9
        { { 5, 6, 10 }, 6, 3 },
        { { 5, 6, 11 }, 3, 4 }, // four missing: left to the jitter buffer
        { { 5, 6, 6 }, 2, 0 },  // duplicate
        { { 5, 6, 5 }, 2, 0 },  // late
    };
    receiver.setEcoAudio(true);
    for (const Case& c : cases) {
        renewPhone();
        for (size_t i = 0; i < c.seqs.size(); ++i)
            sendTimed(c.seqs[i], 1'000'000 + int64_t(i) * 10'000);
        EXPECT_EQ(fill(), c.framesBuffered * kFrame) << testing::PrintToString(c.seqs);
        EXPECT_EQ(seq().lost, c.lost);
        EXPECT_EQ(inbox().packets, 3) << "dropped frames still count";
    }
}

// A real sender in timed mode feeding the receiver, both on one virtual clock; the output pulls
// every 10 ms.
class FromASender : public ::testing::Test {
protected:
    void SetUp() override
    {
        receiver.accept(kPhone, "Bob", "");
        receiver.setEcoAudio(true);
        streamer.setTimedMode(true, 120);
        streamer.markTimedPeer(kPhone, time.now() + 1e6); // stays fresh throughout
        streamer.setTargets({ { kPhone, 8765 } });
        streamer.start();
    }

    // `ms` of the tone through sender and receiver; the loudness of what the output played.
    double play(int ms)
    {
        std::vector<float> played;
        std::vector<float> block(kFrame);
        for (int at = 0; at < ms; at += 10) {
            streamer.pushSystem(std::span<const float>(tone).subspan(tonePos, kFrame));
            tonePos += kFrame;
            time.advance(std::chrono::milliseconds(10));
            receiver.render("", block.data(), kFrame);
            played.insert(played.end(), block.begin(), block.end());
        }
        return signal::rms(played);
    }

    test::VirtualTime time;
    MacReceiver receiver { time };
    AudioStreamer streamer { [this](std::span<const uint8_t> bytes, const std::string&, uint16_t) {
                                if (!ControlDatagram::isControl(bytes))
                                    receiver.handleAudio(bytes, kPhone);
                            },
                             time, time };
    std::vector<float> tone = signal::sine(1000, 10 * AudioFormat::kSampleRate);
    size_t tonePos = 0;
};

// A sender numbers every session from 0: after a short session and a pause, the next session's
// low numbers must not count as late frames of the old one.
TEST_F(FromASender, ANewSessionPlaysFromItsFirstFrame)
{
    ASSERT_GT(play(2000), 0.3);
    streamer.setTargets({}); // a pause of 150 ms ends the session
    time.advance(std::chrono::milliseconds(150));
    streamer.setTargets({ { kPhone, 8765 } });

    EXPECT_GT(play(500), 0.3); // the tone (0.35) from the start, not concealment fading out
    std::shared_ptr<RxInbox> inbox;
    EXPECT_TRUE(receiver.withPeer(kPhone, [&](RxPeer& p) { inbox = p.inbox; }));
    RxInbox& box = *inbox;
    MutexLock lock(box.lock);
    EXPECT_EQ(box.seq.sid, 2);
    EXPECT_EQ(box.seq.base, 0u);
    EXPECT_EQ(box.seq.lost, 0u);
}

// A fake AAC file that keeps what it is given.
struct RecordedFile {
    std::mutex mutex;
    std::vector<float> samples; // guarded by mutex
    bool finished = false;      // guarded by mutex
};

class MemoryAacWriter final : public AacWriter {
public:
    explicit MemoryAacWriter(std::shared_ptr<RecordedFile> file) : m_file(std::move(file)) { }
    ~MemoryAacWriter() override { finish(); }
    std::error_code append(const float* samples, size_t count) override
    {
        std::lock_guard lock(m_file->mutex);
        m_file->samples.insert(m_file->samples.end(), samples, samples + count);
        return {};
    }
    std::error_code finish() override
    {
        std::lock_guard lock(m_file->mutex);
        m_file->finished = true;
        return {};
    }

private:
    std::shared_ptr<RecordedFile> m_file;
};

TEST_F(MacReceiverTest, RecordersGetDecodedFramesButNoConcealmentAndCloseOnRemove)
{
    test::TempFolder folder;
    test::FixedUserFolders folders(folder.path(), folder.path());
    ThreadSerialQueue mainQueue("main", QueuePriority::userInteractive);
    LinuxDispatch dispatch(mainQueue);
    std::vector<std::shared_ptr<RecordedFile>> files;
    const MacRecorder::Services services { folders,
                                           [&](const std::filesystem::path&, const AacFormat&, std::error_code&) {
                                               files.push_back(std::make_shared<RecordedFile>());
                                               return std::make_unique<MemoryAacWriter>(files.back());
                                           },
                                           clock, dispatch };

    EXPECT_EQ(receiver.setRecorder("10.0.0.9", MacRecorder::create(services, "Nobody")), nullptr);
    const std::shared_ptr<MacRecorder> first = MacRecorder::create(services, "Bob");
    EXPECT_EQ(receiver.setRecorder(kPhone, first), nullptr);
    const std::shared_ptr<MacRecorder> second = MacRecorder::create(services, "Bob");
    EXPECT_EQ(receiver.setRecorder(kPhone, second), first);

    receiver.setEcoAudio(true);
    sendTimed(5, 1'000'000);
    sendTimed(6, 1'010'000);
    sendTimed(9, 1'040'000); // after two concealed frames
    EXPECT_TRUE(receiver.snapshot().at(0).recording);

    receiver.remove(kPhone);
    ASSERT_EQ(files.size(), 3u);
    std::lock_guard lock(files[2]->mutex);
    EXPECT_TRUE(files[2]->finished) << "remove closes the recording";
    EXPECT_EQ(files[2]->samples.size(), 3u * kFrame) << "every block queued before the close is in";
}

// ---- The render never waits for the network thread ----

// A future's wait that ends well within the deadline unless the call is stuck behind a lock for
// good; the figure only keeps a broken build from hanging.
constexpr auto kStuck = std::chrono::seconds(60);

TEST_F(MacReceiverTest, ARenderPlaysOnWhileTheNetworkThreadIsMidDecode)
{
    for (int i = 0; i < 10; ++i)
        send(tone.nextPacket()); // 100 ms: past the 70 ms start depth
    RxInbox& box = inbox();
    // What the network thread holds while it sequences and decodes a datagram.
    box.lock.lock();
    auto renders = std::async(std::launch::async, [&] {
        std::vector<std::vector<float>> blocks;
        for (int i = 0; i < 12; ++i) // runs dry after 10, where concealment would need the decoder
            blocks.push_back(render());
        return blocks;
    });
    const bool done = renders.wait_for(kStuck) == std::future_status::ready;
    const int concealedWhileBusy = peer([](RxPeer& p) { return p.jb.stats().concealRun; });
    box.lock.unlock();
    ASSERT_TRUE(done) << "the render waited for the decoder's lock";
    const std::vector<std::vector<float>> blocks = renders.get();
    EXPECT_GT(signal::rms(blocks[5]), 0.1) << "the queued frames played";
    EXPECT_EQ(concealedWhileBusy, 0) << "no concealment without the decoder";

    for (int i = 0; i < 10; ++i)
        send(tone.nextPacket());
    for (int i = 0; i < 11; ++i)
        render();
    EXPECT_GT(peer([](RxPeer& p) { return p.jb.stats().concealRun; }), 0) << "with the decoder free it conceals";
}

TEST_F(MacReceiverTest, TheNetworkThreadNeverTakesTheRendersLock)
{
    // Datagrams handled on another thread while this one holds the lock a render takes: were any
    // of them to need it, they would wait until the end of the call.
    constexpr int kBurst = 20;
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < kBurst; ++i)
        packets.push_back(tone.nextPacket());
    std::future<int> burst;
    bool finishedUnderTheLock = false;
    receiver.withPeer(kPhone, [&](RxPeer&) {
        burst = std::async(std::launch::async, [&] {
            int handled = 0;
            for (const auto& packet : packets)
                handled += receiver.handleAudio(packet, kPhone) ? 1 : 0;
            return handled;
        });
        finishedUnderTheLock = burst.wait_for(kStuck) == std::future_status::ready;
    });
    EXPECT_TRUE(finishedUnderTheLock);
    EXPECT_EQ(burst.get(), kBurst);
    EXPECT_EQ(fill(), kBurst * kFrame) << "queued in the inbox, taken at the next use";
}

// Phones time their playback by the delay the network thread answers them with: it must not wait
// for a render, nor for a thread that a render waits for.
TEST_F(MacReceiverTest, TheDelayIsReadWithoutTheRendersLock)
{
    receiver.setDelayMs(85);
    std::future<int> answer;
    bool answeredUnderTheLock = false;
    receiver.withPeer(kPhone, [&](RxPeer&) {
        answer = std::async(std::launch::async, [&] { return receiver.delayMs(); });
        answeredUnderTheLock = answer.wait_for(kStuck) == std::future_status::ready;
    });
    EXPECT_TRUE(answeredUnderTheLock);
    EXPECT_EQ(answer.get(), 85);
}

TEST_F(MacReceiverTest, AFloodFromAnotherThreadLosesNothingItCounts)
{
    // Renders run while a burst comes in flat out from another thread: the inbox's two rings stay
    // consistent (every frame whole, its samples behind its note) and every datagram counts.
    constexpr int kBurst = 2'000;
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 50; ++i)
        packets.push_back(tone.nextPacket());
    std::atomic<bool> flooding = true;
    std::thread flood([&] {
        for (int i = 0; i < kBurst; ++i)
            receiver.handleAudio(packets[size_t(i) % packets.size()], kPhone);
        flooding = false;
    });
    double loudest = 0;
    int renders = 0;
    while (flooding || renders < 20) {
        loudest = std::max(loudest, signal::rms(render()));
        ++renders;
    }
    flood.join();
    EXPECT_EQ(inbox().packets, kBurst);
    EXPECT_GT(loudest, 0.1);
    // Beyond the frames sent, the jitter buffer holds only whole frames of concealment from
    // renders that ran dry.
    const int64_t taken = peer([](RxPeer& p) { return p.jb.stats().consumed + p.jb.fill(); });
    const int64_t extra = taken + inbox().dropped * kFrame - int64_t { kBurst } * kFrame;
    EXPECT_GE(extra, 0) << "each frame either reached the jitter buffer or was counted as dropped";
    EXPECT_EQ(extra % kFrame, 0);
}

// ---- Timed play-out ----

// The worked example: anchor t0 5,000,000 for frame 0, clock offset 1,000,000 and the default
// 20 ms output latency make frame 10 due at 4,100,000 on this Mac.
class AlignmentTest : public MacReceiverTest {
protected:
    void SetUp() override
    {
        MacReceiverTest::SetUp();
        receiver.setEcoAudio(true);
    }
    // `frames` frames before frame 10, at 10 ms steps, played adaptively: no anchor yet.
    void preload(int frames)
    {
        for (int i = 0; i < frames; ++i)
            sendTimed(uint32_t(10 - frames + i), 3'800'000 + i * 10'000);
    }
    void anchor(const std::string& sid, int64_t t0 = 5'000'000, int64_t offsetUs = 1'000'000)
    {
        receiver.setAnchor(kPhone, Eco::Anchor { sid, 0, t0, "o48m10" });
        receiver.withPeer(kPhone, [&](RxPeer& p) { ASSERT_TRUE(p.clock.add(0, offsetUs, offsetUs, 0)); });
    }
    std::optional<double> ratio()
    {
        return peer([](RxPeer& p) { return p.jb.timedRatio(); });
    }
};

TEST_F(AlignmentTest, FrameArrivingOnTimeGivesZeroErrorAndARatioOfExactlyOne)
{
    preload(3); // 30 ms buffered
    anchor("7");
    sendTimed(10, 4'050'000);
    EXPECT_EQ(ratio(), 1.0);
    EXPECT_EQ(peer([](RxPeer& p) { return p.errUs; }), 0.0);
    EXPECT_TRUE(peer([](RxPeer& p) { return p.errInit; }));
}

TEST_F(AlignmentTest, TheRatioCarriesTheDriftOfTheOffsetThatTimesTheFrames)
{
    // Three probes 5 s apart of a peer that runs 100 ppm fast, the last putting it 1 s ahead
    // when frame 10 arrives on time: far from a stable clock, but the offset's line already
    // drifts, and the frames that follow will too.
    preload(3);
    receiver.setAnchor(kPhone, Eco::Anchor { "7", 0, 5'000'000, "o48m10" });
    receiver.withPeer(kPhone, [](RxPeer& p) {
        for (const int64_t at : { -5'950'000, -950'000, 4'050'000 }) {
            const int64_t offset = 1'000'000 + (at - 4'050'000) / 10'000;
            ASSERT_TRUE(p.clock.add(at, at + offset, at + offset, at));
        }
        ASSERT_FALSE(p.clockStable());
    });
    sendTimed(10, 4'050'000);
    EXPECT_EQ(peer([](RxPeer& p) { return p.errUs; }), 0.0);
    EXPECT_DOUBLE_EQ(ratio().value_or(0), 1.0001);
}

TEST_F(AlignmentTest, OnlyTheAnchorOfTheFramesSessionAligns)
{
    struct Case {
        std::string sid;
        uint8_t sessionByte;
        bool aligns;
    };
    const Case cases[] = {
        { "7", 7, true },
        { "107", 7, false }, // 1303: low byte 23
        { "107", 23, true },
        { "A", 255, true }, // no base-36 number: counts as 255
        { "A", 10, false },
    };
    for (const Case& c : cases) {
        renewPhone();
        preload(3);
        anchor(c.sid);
        sendTimed(10, 4'050'000, c.sessionByte);
        EXPECT_EQ(ratio().has_value(), c.aligns) << c.sid << " against " << int(c.sessionByte);
        EXPECT_EQ(peer([](RxPeer& p) { return p.errInit; }), c.aligns);
    }
}

TEST_F(AlignmentTest, WithoutAnchorOrValidClockThePeerPlaysAdaptively)
{
    preload(3);
    anchor("7");
    sendTimed(10, 4'050'000);
    ASSERT_TRUE(ratio());
    receiver.setAnchor(kPhone, std::nullopt);
    sendTimed(11, 4'060'000);
    EXPECT_EQ(ratio(), std::nullopt);

    anchor("7");
    sendTimed(12, 4'070'000);
    ASSERT_TRUE(ratio());
    receiver.withPeer(kPhone, [](RxPeer& p) { p.clock = {}; });
    sendTimed(13, 4'080'000);
    EXPECT_EQ(ratio(), std::nullopt);
}

TEST_F(AlignmentTest, LargeErrorsStepTheBufferOnceAndHugeOnesLeaveItAdaptive)
{
    struct Case {
        int64_t arrivalUs; // of frame 10, with 80 ms buffered
        std::optional<double> ratio;
        int64_t fillAfter;
        int64_t readPosAfter;
    };
    constexpr int64_t kBefore = 8 * kFrame;
    const Case cases[] = {
        { 4'020'000, 1.0 + 20'000 * 1.5e-7, kBefore + kFrame, 0 }, // 20 ms late: steered
        { 4'050'000, 1.0, kBefore + kFrame - 2400, 2400 },         // 50 ms late: 2400 dropped
        { 3'950'000, 1.0, kBefore + kFrame + 2400, 0 },            // 50 ms early: 2400 zeros
        { 5'000'000, 1.0, 0, kBefore + kFrame },                   // exactly 1 s late: all dropped
        { 5'000'001, std::nullopt, kBefore + kFrame, 0 },          // beyond 1 s: adaptive
    };
    for (const Case& c : cases) {
        renewPhone();
        preload(8);
        anchor("7");
        sendTimed(10, c.arrivalUs);
        const auto [ratio, fill, readPos, errUs, integral, padFadeIn] = peer([](RxPeer& p) {
            return std::tuple { p.jb.timedRatio(), p.jb.fill(), p.jb.stats().consumed, p.errUs, p.pi.integral,
                                p.jb.stats().pendingFadeIn };
        });
        SCOPED_TRACE(c.arrivalUs);
        ASSERT_EQ(ratio.has_value(), c.ratio.has_value());
        if (ratio) {
            EXPECT_DOUBLE_EQ(*ratio, *c.ratio);
        }
        EXPECT_EQ(fill, c.fillAfter);
        EXPECT_EQ(readPos, c.readPosAfter);
        if (c.ratio == 1.0) {
            EXPECT_EQ(errUs, 0.0) << "a step restarts the controller";
            EXPECT_EQ(integral, 0.0);
        }
        if (c.arrivalUs == 3'950'000) {
            EXPECT_EQ(padFadeIn, JitterBuffer::kFadeSamples) << "the audio after the silence fades in";
        }
    }
}

TEST_F(AlignmentTest, ExtremeAnchorsAndOffsetsNeverOverflow)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kLargestT0 = 4'738'381'338'321'616'895; // twelve base-36 digits "z"
    struct Case {
        int64_t t0;
        int64_t seq0;
        int64_t offsetUs;
        uint32_t seq;
        bool aligns;
    };
    const Case cases[] = {
        { kLargestT0, 0, kMin, 10, false },
        { kLargestT0, 0, kMax, 0x7FFF'FFFF, false },
        { 0, kMax, kMax, 0x8000'0000, false },
        { kMax, 0, -kMax, 0xFFFF'FFFF, false },
        // Far out, but cancelling: due at 4,100,000 like the worked example.
        { kLargestT0, 0, kLargestT0 + 100'000 - 4'100'000, 10, true },
        // seq0 counts modulo 2^32: 2^32 + 3 is frame 3, so frame 10 is 7 frames after it.
        { 5'030'000, (int64_t { 1 } << 32) + 3, 1'000'000, 10, true },
    };
    for (const Case& c : cases) {
        renewPhone();
        preload(3);
        receiver.setAnchor(kPhone, Eco::Anchor { "7", c.seq0, c.t0, "o48m10" });
        receiver.withPeer(kPhone, [&](RxPeer& p) {
            p.clock.valid = true;
            p.clock.offsetUs = c.offsetUs;
        });
        sendTimed(c.seq, 4'050'000);
        EXPECT_EQ(ratio(), c.aligns ? std::optional(1.0) : std::nullopt) << c.t0 << " " << c.offsetUs;
    }
}

TEST_F(AlignmentTest, TheMeasuredLatencyOfThePeersOutputMovesTheDueTime)
{
    preload(3);
    anchor("7");
    receiver.setRoute(kPhone, "usb");
    receiver.setOutLatencyUs("usb", 70'000);
    receiver.setOutLatencyUs("", 500'000);
    sendTimed(10, 4'000'000); // 50 ms early against the assumed 20 ms, on time against 70 ms
    EXPECT_EQ(ratio(), 1.0);
    EXPECT_EQ(fill(), 4 * kFrame) << "no silence inserted";
}

TEST_F(AlignmentTest, BufferedAudioSoundsWhereTheOutputsLastPullLeftOff)
{
    // 80 ms buffered, then the output pulls `count` samples at `pullUs` (the first of them
    // sounds `latencyUs` later) and frame 10, due at 4,100,000, arrives at `arrivalUs`. Between
    // two pulls the rest of the buffer waits for the next one, wherever in the period the frame
    // arrives; an output that has not pulled for longer than its pull lasted is taken to pull
    // at once.
    const struct {
        int count;
        int64_t latencyUs;
        int64_t pullUs;
        int64_t arrivalUs;
        double errUs;
    } cases[] = {
        { kFrame, 20'000, 4'000'000, 4'000'000, 0 },
        { kFrame, 20'000, 4'000'000, 4'009'999, 0 },
        { 1024, 20'000, 4'000'000, 4'015'000, -1.0 / 3 }, // 21,333.3 µs, taken as 21,333
        { kFrame, 70'000, 3'950'000, 3'955'000, 0 },
        { kFrame, 20'000, 4'000'000, 4'030'000, 20'000 }, // stalled: 20 ms after its pull ran out
    };
    for (const auto& c : cases) {
        renewPhone();
        receiver.setOutLatencyUs("", c.latencyUs);
        preload(8);
        anchor("7");
        clock.us = c.pullUs;
        render("", c.count);
        sendTimed(10, c.arrivalUs);
        EXPECT_NEAR(peer([](RxPeer& p) { return p.errUs; }), c.errUs, 1e-6)
            << c.count << " at " << c.pullUs << ", frame at " << c.arrivalUs;
    }
}

TEST_F(AlignmentTest, APullThatWakesLateSoundsWhereTheLastOneRanOut)
{
    // 80 ms buffered; the output (20 ms latency) pulls 10 ms at 4,000,000 and again at
    // `secondPullUs`, and frame 10, due at 4,100,000, arrives right after. The card plays its
    // buffer back to back, so a second pull that wakes late while the first one's samples still
    // play changes nothing but a sixteenth of its lateness; one that comes early is taken as it
    // is (a faster card), and one after the card ran dry plays its latency from then.
    const struct {
        int64_t secondPullUs;
        double errUs;
    } cases[] = {
        { 4'010'000, 0 },
        { 4'013'000, 3000 / 16 },
        { 4'029'000, 19'000 / 16 },
        { 4'009'000, -1000 },
        { 4'031'000, 21'000 },
    };
    for (const auto& c : cases) {
        renewPhone();
        receiver.setOutLatencyUs("", 20'000);
        preload(8);
        anchor("7");
        clock.us = 4'000'000;
        render("", kFrame);
        clock.us = c.secondPullUs;
        render("", kFrame);
        sendTimed(10, c.secondPullUs);
        EXPECT_NEAR(peer([](RxPeer& p) { return p.errUs; }), c.errUs, 1e-6) << "second pull at " << c.secondPullUs;
    }
}

TEST_F(AlignmentTest, TurningTimedAudioOffReturnsEveryPeerToAdaptivePlayOut)
{
    preload(3);
    anchor("7");
    sendTimed(10, 4'050'000);
    sendTimed(11, 4'060'000);
    ASSERT_NE(peer([](RxPeer& p) { return p.pi.integral; }), 0.0);
    receiver.setEcoAudio(false);
    const auto [ratio, errInit, pi] =
        peer([](RxPeer& p) { return std::tuple { p.jb.timedRatio(), p.errInit, p.pi }; });
    EXPECT_EQ(ratio, std::nullopt);
    EXPECT_FALSE(errInit);
    EXPECT_EQ(pi.integral, 0.0);
    EXPECT_EQ(pi.ratio, 1.0);
}

// ---- Render ----

// The monitor peer plays exactly what it is given, which makes levels exact.
class RenderTest : public MacReceiverTest {
protected:
    void pushLocal(float value, int count = kFrame, std::string_view route = "")
    {
        receiver.pushLocal(std::vector<float>(size_t(count), value), route);
    }
};

TEST_F(RenderTest, GateAndGainShapeTheMixButNotTheMeter)
{
    struct Case {
        float gateDb;
        float gain;
        float input;
        float gatePerCall; // the gate gain's factor per render
    };
    const Case cases[] = {
        { -100, 1.0f, 0.5f, 1.0f },
        { -100, 0.5f, 0.5f, 1.0f },
        { -50, 1.0f, 0.001f, 0.65f }, // -60 dB under a -50 dB gate fades out
        { -70, 1.0f, 0.001f, 1.0f },
        { -50, 2.0f, 0.001f, 0.65f }, // gain does not open the gate
    };
    for (const Case& c : cases) {
        receiver.remove(MacReceiver::kLocalKey);
        receiver.setGateDb(c.gateDb);
        pushLocal(c.input, 2 * kFrame);
        receiver.withPeer(MacReceiver::kLocalKey, [&](RxPeer& p) { p.gain = c.gain; });
        float gate = 1.0f;
        for (int call = 1; call <= 5; ++call) {
            const std::vector<float> out = render();
            pushLocal(c.input);
            gate *= c.gatePerCall;
            SCOPED_TRACE(testing::Message() << c.gateDb << " dB gate, gain " << c.gain << ", call " << call);
            EXPECT_NEAR(out[300], c.input * c.gain * gate, 1e-6f);
            EXPECT_NEAR(peer([](RxPeer& p) { return p.gateGain; }, MacReceiver::kLocalKey), gate, 1e-6f);
            if (call > 1) { // past the fade-in
                const float meter = std::clamp((20 * std::log10(c.input + 0.00001f) + 60) / 60, 0.0f, 1.0f);
                EXPECT_NEAR(peer([](RxPeer& p) { return p.level; }, MacReceiver::kLocalKey), meter, 1e-5f);
            }
        }
    }
}

// A broken sender's infinities and NaNs, mixed with a sound peer, neither leave the render
// outside -1 to 1 nor stick in a meter, with the gate off (measured and mixed in one pass) or on.
TEST_F(RenderTest, NonFiniteSamplesLeaveNeitherTheMixNorTheMeterBroken)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float gateDb : { -100.0f, -50.0f }) {
        for (float bad : { inf, -inf, std::numeric_limits<float>::quiet_NaN() }) {
            SCOPED_TRACE(testing::Message() << gateDb << " dB gate, " << bad);
            receiver.remove(MacReceiver::kLocalKey);
            receiver.setGateDb(gateDb);
            pushLocal(bad, 3 * kFrame);
            for (int call = 0; call < 2; ++call) {
                const std::vector<float> out = render();
                for (float sample : out)
                    ASSERT_TRUE(sample >= -1.0f && sample <= 1.0f) << sample;
                const float level = peer([](RxPeer& p) { return p.level; }, MacReceiver::kLocalKey);
                EXPECT_EQ(level, 0.0f);
            }
        }
    }
}

TEST_F(RenderTest, MutedPeersStillDrainWhileTheirMeterFalls)
{
    for (bool everything : { false, true }) {
        receiver.remove(MacReceiver::kLocalKey);
        receiver.setGlobalMuted(false);
        pushLocal(0.5f, 20 * kFrame); // keeps the newest 200 ms
        render();
        ASSERT_GT(peer([](RxPeer& p) { return p.level; }, MacReceiver::kLocalKey), 0.85f);
        if (everything)
            receiver.setGlobalMuted(true);
        else
            receiver.withPeer(MacReceiver::kLocalKey, [](RxPeer& p) { p.muted = true; });

        float level = 1;
        for (int call = 0; call < 12; ++call) {
            const int64_t before = fill(MacReceiver::kLocalKey);
            const std::vector<float> out = render();
            EXPECT_EQ(out, std::vector<float>(kFrame, 0.0f));
            EXPECT_EQ(fill(MacReceiver::kLocalKey), before - kFrame);
            const float now = peer([](RxPeer& p) { return p.level; }, MacReceiver::kLocalKey);
            EXPECT_LT(now, level);
            level = now;
        }
        EXPECT_LT(level, 0.1f) << (everything ? "all muted" : "peer muted");
    }
}

TEST_F(RenderTest, PeersOfOneOutputAreSummedAndClampedAndOthersLeftAlone)
{
    OpusTone quiet(440, 0.3f);
    receiver.accept("10.0.0.3", "Eve", "other");
    receiver.setDelayMs(60);
    for (int i = 0; i < 10; ++i) {
        clock.us += 10'000;
        send(quiet.nextPacket());
        send(tone.nextPacket(), "10.0.0.3");
    }
    const int64_t otherFill = fill("10.0.0.3");
    std::vector<float> mixed;
    for (int call = 0; call < 5; ++call) {
        pushLocal(0.8f, call == 0 ? 2 * kFrame : kFrame);
        const std::vector<float> out = render();
        mixed.insert(mixed.end(), out.begin() + (call == 0 ? 144 : 0), out.end()); // past the fade-in
    }
    EXPECT_EQ(*std::max_element(mixed.begin(), mixed.end()), 1.0f) << "0.8 plus a 0.3 tone is clamped";
    EXPECT_GE(*std::min_element(mixed.begin(), mixed.end()), 0.4f);
    EXPECT_NEAR(std::accumulate(mixed.begin(), mixed.end(), 0.0) / double(mixed.size()), 0.8, 0.04);
    EXPECT_EQ(peer([](RxPeer& p) { return p.jb.stats().minMs; }), 60) << "the receive delay bounds the depth";

    EXPECT_EQ(fill("10.0.0.3"), otherFill) << "another output's peer is not pulled";
    EXPECT_FALSE(peer([](RxPeer& p) { return p.jb.stats().primed; }, "10.0.0.3"));
}

TEST_F(RenderTest, APhoneThatFallsSilentIsConcealedByItsDecoderThenFadesOut)
{
    for (int i = 0; i < 8; ++i) {
        clock.us += 10'000;
        send(tone.nextPacket());
    }
    int concealedPulls = 0;
    for (int call = 0; call < 20; ++call) {
        clock.us += 10'000;
        const int before = peer([](RxPeer& p) { return p.jb.stats().concealRun; });
        render();
        concealedPulls += peer([](RxPeer& p) { return p.jb.stats().concealRun; }) > before;
    }
    EXPECT_EQ(peer([](RxPeer& p) { return p.jb.stats().concealRun; }), 3) << "three frames at most";
    EXPECT_GE(concealedPulls, 1);
    EXPECT_EQ(receiver.snapshot().at(0).underruns, 1);
    EXPECT_EQ(render(), std::vector<float>(kFrame, 0.0f));
}

TEST_F(RenderTest, RequestsBeyondTheLargestAnOutputMakesAreMixedInPartsAndEmptyOnesWriteNothing)
{
    pushLocal(0.25f, 9600);
    const std::vector<float> out = render("", int(AudioOutput::kMaxRenderFrames) + 800);
    EXPECT_EQ(std::vector<float>(out.begin() + JitterBuffer::kFadeSamples, out.end()),
              std::vector<float>(out.size() - JitterBuffer::kFadeSamples, 0.25f));

    float untouched = 3.0f;
    receiver.render("", &untouched, 0);
    EXPECT_EQ(untouched, 3.0f);
}

// ---- Listings ----

TEST_F(MacReceiverTest, ListingsFollowTheTableAndLeaveTheMonitorOutExceptRoutes)
{
    clock.wall += 10; // accepted after kPhone, sorted before it by address
    receiver.accept("10.0.0.10", "Ann", "usb");
    receiver.accept(kPhone, "Robert", "usb"); // known: renamed, route kept
    receiver.pushLocal(std::vector<float>(kFrame, 0.1f), "hdmi");
    send(tone.nextPacket());

    EXPECT_EQ(receiver.remoteKeys(), (std::vector<std::string> { "10.0.0.10", kPhone }));
    EXPECT_EQ(receiver.routesInUse(), (std::vector<std::string> { "usb", "", "hdmi" }));
    const std::vector<MacReceiver::Info> infos = receiver.snapshot();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0], (MacReceiver::Info { kPhone, "Robert", 0, false, 1.0f, "", false, clock.wall - 10,
                                             clock.wall, 1, 0 }));
    EXPECT_EQ(infos[1].ip, "10.0.0.10") << "oldest start first";
    EXPECT_TRUE(receiver.hasPeer(MacReceiver::kLocalKey));

    receiver.remove(MacReceiver::kLocalKey);
    EXPECT_EQ(receiver.routesInUse(), (std::vector<std::string> { "usb", "" }));
}

class HealthReportTest : public MacReceiverTest {
protected:
    // The worked example's numbers on kPhone: a stable clock, 3 ‰ loss, 1.5 ms jitter, 60 ms.
    void example()
    {
        receiver.withPeer(kPhone, [](RxPeer& p) {
            p.clock.valid = true;
            p.clock.bestRttUs = 12'500;
            p.clock.offsetUs = -200;
            p.clock.history.assign(10, { 0, -200 });
            p.clock.spreadUs = 999.9;
            p.clock.skewPpm = 4.9;
            const std::vector<float> buffered(2927, 0.0f);
            p.jb.push(buffered.data(), int(buffered.size()), 0);
        });
        EcoSeqTracker seq;
        seq.have = true;
        seq.received = 997;
        seq.lost = 3;
        seq.jitterUs = 1599.0;
        setSeq(seq);
    }
};

TEST_F(HealthReportTest, RecordsQualifyingPhonesInTableOrder)
{
    EXPECT_EQ(receiver.healthReport(), "") << "no clock, no sequence history";
    receiver.pushLocal(std::vector<float>(kFrame, 0.1f), "");
    receiver.withPeer(MacReceiver::kLocalKey, [](RxPeer& p) { p.clock.valid = true; });
    EcoSeqTracker localSeq;
    localSeq.have = true;
    setSeq(localSeq, MacReceiver::kLocalKey);
    example();
    receiver.accept("10.0.0.1", "Ann", "");
    receiver.setEcoAudio(true);
    receiver.handleAudio(timedDatagram(1, 40, tone.nextPacket()), "10.0.0.1");
    receiver.accept("10.0.0.3", "Eve", "");

    EXPECT_EQ(receiver.healthReport(), "10.0.0.1:0:0:0:10:0:0:0;10.0.0.2:12500:3:15:60:-200:1:4");
}

TEST_F(HealthReportTest, AClockIsStableWithTenPointsSpreadingLessThanAMillisecond)
{
    struct Case {
        size_t history;
        double spreadUs;
        bool valid;
        char stable;
    };
    const Case cases[] = {
        { 10, 999.9, true, '1' },
        { 24, 0.0, true, '1' },
        { 9, 999.9, true, '0' },
        { 10, 1000.0, true, '0' },
        { 10, 999.9, false, '0' }, // still listed for its sequence history
    };
    for (const Case& c : cases) {
        example();
        receiver.withPeer(kPhone, [&](RxPeer& p) {
            p.clock.history.assign(c.history, { 0, -200 });
            p.clock.spreadUs = c.spreadUs;
            p.clock.valid = c.valid;
        });
        const std::string report = receiver.healthReport();
        ASSERT_EQ(std::count(report.begin(), report.end(), ':'), 7) << report;
        EXPECT_EQ(report[report.rfind(':') - 1], c.stable) << report;
    }
}

TEST_F(HealthReportTest, LossOfAHostileStreamDoesNotOverflow)
{
    EcoSeqTracker seq;
    seq.have = true;
    seq.received = 1;
    seq.lost = std::numeric_limits<uint64_t>::max() / 10;
    setSeq(seq);
    EXPECT_EQ(receiver.healthReport(), "10.0.0.2:0:999:0:0:0:0:0");
}

} // namespace
} // namespace quillon
