#pragma once

#include "audio/audio_format.h"
#include "audio/float_ring.h"
#include "audio/opus_codec.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/mutex.h"
#include "platform/repeating_timer.h"
#include "platform/serial_queue.h"
#include "wire/timed_audio_header.h"
#include "platform/udp_address.h"
#include "wire/udp_endpoint.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillon {

// The desktop's transmitter. Mac-sound and microphone samples collect in two small buffers;
// every 10 ms a timer on the queue "quillon.stream" mixes one 480-sample frame, encodes it once
// and sends the same bytes to every target: the bare Opus packet, or, for phones that announced
// timed audio while timed mode is on, the packet behind a 10-byte session header, with timing
// anchors at the start of each session and about once a second afterwards.
//
// pushSystem runs on the capture queue, pushMic on the microphone thread, the owners' setters on
// their own threads; start and stop on the owner's thread. Every setter takes the lock only for
// its write. The destructor stops, so the timer never outlives the streamer. Do not destroy the
// streamer from inside its send closure.
//
// Targets are parsed when they are set, and a tick hands all of its datagrams (anchors first) to
// one batch send; the tick allocates nothing but an anchor's text.
//
// Frames keep to absolute deadlines: the first, 30 ms after start, plus n × 10 ms. A timer fire
// that comes late (a busy machine did not run the queue in time) sends every frame that fell due
// meanwhile, in order, so the phones still get 100 frames a second; each is stamped with its own
// deadline, so a late run neither breaks a timed session nor moves its play-out times. After a
// stall longer than kMaxCatchUpFrames frames only the newest that many are sent and the timed
// session ends.
class AudioStreamer {
public:
    // One datagram to host:port; the bytes are valid only during the call.
    using SendFn =
        std::function<void(std::span<const uint8_t> bytes, const std::string& host, uint16_t port)>;
    // A tick's datagrams in sending order (UDPEndpoint::sendBatch); valid only during the call.
    using SendBatchFn = std::function<void(std::span<const UDPEndpoint::Outgoing> datagrams)>;
    using Targets = std::map<std::string, uint16_t>; // IPv4 host text -> port; other hosts get nothing

    static constexpr int64_t kPrimeSamples = 30 * AudioFormat::kSamplesPerMs;   // Mac sound waits for 30 ms first
    static constexpr int64_t kMaxBuffered = 100 * AudioFormat::kSamplesPerMs;   // beyond 100 ms...
    static constexpr int64_t kKeptOnOverflow = 40 * AudioFormat::kSamplesPerMs; // ...only the newest 40 ms stay
    // Mac sound's lead: what is buffered when a block arrives, plus what the ticks would have
    // taken by then had they taken it sample by sample. It is the latency the buffer adds, the
    // same wherever blocks of any size fall between ticks. The 30 ms primed are kept as lead:
    // the excess is dropped when the sound primes, and whenever the lowest lead of
    // kLeadWindowTicks ticks was more than kLeadSlack above it (the sound server handed blocks
    // over sooner than before). A lead never rises otherwise, and the ticks find at least the
    // lead buffered, so blocks may come 20 ms late without an underrun.
    static constexpr int64_t kKeptLead = kPrimeSamples;
    static constexpr int64_t kLeadSlack = 2 * AudioFormat::kSamplesPerMs;
    static constexpr int kLeadWindowTicks = 50;
    static constexpr int kMaxPacket = 1500;
    static constexpr int32_t kBitrate = 128000;
    static constexpr uint32_t kSessionIds = 46656;       // 36^3: an id is three base-36 digits
    static constexpr int64_t kSessionGapUs = 100'000;    // a longer pause starts a new session
    static constexpr int64_t kAnchorIntervalUs = 1'000'000;
    static constexpr int kAnchorBurst = 3;               // anchors with a session's first frames
    static constexpr WallTime kTimedPeerWindow = 120;    // seconds a timed-audio mark lasts
    static constexpr uint8_t kAnchorType = 0x3C;         // "<"
    static constexpr int kDefaultEcoTargetMs = 120;
    static constexpr std::chrono::microseconds kFirstTick { 30'000 };
    static constexpr std::chrono::microseconds kTickInterval { AudioFormat::kFrameUs };
    static constexpr std::chrono::microseconds kTickLeeway { 500 };
    // The buffers never hold more than 100 ms of sound, so frames due beyond that after a stall
    // could only be silence: they are skipped rather than sent as a burst of stale datagrams.
    static constexpr int kMaxCatchUpFrames = static_cast<int>(kMaxBuffered / AudioFormat::kFrame);

    // `dispatch` makes the send queue; `clock` gives uptime for session timing and wall time
    // for the timed-audio marks. Neither is owned; both must outlive the streamer.
    AudioStreamer(SendBatchFn send, Dispatch& dispatch, const Clock& clock);
    // The same, one call of `send` per datagram.
    AudioStreamer(SendFn send, Dispatch& dispatch, const Clock& clock);
    ~AudioStreamer();
    AudioStreamer(const AudioStreamer&) = delete;
    AudioStreamer& operator=(const AudioStreamer&) = delete;

    // Mac sound from the capture queue. Also an empty block marks the Mac sound as started.
    void pushSystem(std::span<const float> samples);
    // Microphone samples; dropped unless the microphone is open.
    void pushMic(std::span<const float> samples);

    // Creates the encoder and the 10 ms timer; nothing while the timer exists.
    void start();
    // Cancels the timer, empties the buffers, waits for a running tick, frees the encoder and
    // sets the level to 0. Targets, mute, the microphone gate and the timed session survive.
    void stop();

    // One 10 ms step, stamped with the clock's uptime now. Public so that benchmarks can drive
    // it; it must never run beside the timer (call it only while the timer is not firing, e.g.
    // with a queue that never runs it).
    void tick();

    // The owners' writes, each under the lock.
    void setTargets(Targets targets);
    void setMuted(bool muted);
    // Closing also drops the microphone samples still buffered.
    void setMicOpen(bool open);
    // Timed mode and the target latency of new sessions; turning timed mode off ends the
    // running session.
    void setTimedMode(bool ecoAudio, int ecoTargetMs);
    // When `host` last announced timed audio (wall clock), or forget it.
    void markTimedPeer(const std::string& host, WallTime when);
    void forgetTimedPeer(const std::string& host);

    // Loudness of the last frame mixed, (20 log10(rms + 0.0001) + 60) / 60: 1 at full scale,
    // -1/3 for silence, 0 when nothing was sent. Read from any thread without the lock.
    float level() const { return m_level.load(std::memory_order_relaxed); }
    // Times the Mac sound ran dry after it had primed (each one waits for 30 ms again).
    uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }

private:
    // A target as the tick sends to it.
    struct SendTarget {
        std::string host;
        UDPAddress to;
        bool timed = false; // set by each timed tick
    };
    // The targets and room for a tick's datagrams to them (an anchor and a frame each), made
    // by setTargets so that the tick only swaps them in.
    struct TargetList {
        std::vector<SendTarget> targets;
        std::vector<UDPEndpoint::Outgoing> batch;
    };

    // Appends, then keeps only the newest kKeptOnOverflow samples past kMaxBuffered.
    static void appendBounded(FloatRing& buffer, std::span<const float> samples);
    // Drops the oldest Mac sound by which `lead` passes kKeptLead.
    void keepLead(int64_t lead) REQUIRES(m_lock);
    // Moves the next frame's samples out under the lock and mixes them into m_frame (silence
    // while muted); also takes up new targets and copies the timed-mode flag. False when nothing
    // is to be sent.
    bool takeFrame(bool& ecoAudio);
    // The timer's handler: one frame for each deadline up to now (see the class comment).
    void sendDueFrames();
    // The step for the frame whose deadline is `frameUs` (uptime).
    void sendFrame(int64_t frameUs);
    // Timed send of the packet at m_datagram + TimedAudioHeader::kSize to the targets.
    void sendTimed(size_t packetBytes, int64_t frameUs);
    void sendBare(std::span<const uint8_t> packet);
    void queue(std::span<const uint8_t> bytes, const SendTarget& target);
    bool isTimedPeer(const std::string& host, WallTime time) const REQUIRES(m_lock);

    const SendBatchFn m_send;
    const Clock& m_clock; // not owned

    mutable Mutex m_lock;
    FloatRing m_system GUARDED_BY(m_lock);
    FloatRing m_mic GUARDED_BY(m_lock);
    // setTargets' newest list until a tick takes it up; then the tick's previous one, freed by
    // the next setTargets.
    TargetList m_newTargets GUARDED_BY(m_lock);
    bool m_targetsChanged GUARDED_BY(m_lock) = false;
    bool m_micOpen GUARDED_BY(m_lock) = false;
    bool m_muted GUARDED_BY(m_lock) = false;
    bool m_systemStarted GUARDED_BY(m_lock) = false;
    bool m_primed GUARDED_BY(m_lock) = false;
    int64_t m_dueUs GUARDED_BY(m_lock) = 0;    // deadline of the next frame, for the leads
    int64_t m_lastLead GUARDED_BY(m_lock) = 0; // of the newest Mac-sound block
    int64_t m_lowestLead GUARDED_BY(m_lock) = INT64_MAX; // of the blocks in this window
    int m_windowTicks GUARDED_BY(m_lock) = 0;
    bool m_ecoAudio GUARDED_BY(m_lock) = false;
    int m_ecoTargetMs GUARDED_BY(m_lock) = kDefaultEcoTargetMs;
    std::map<std::string, WallTime> m_v2Peers GUARDED_BY(m_lock);
    bool m_txLive GUARDED_BY(m_lock) = false;
    uint32_t m_txSid GUARDED_BY(m_lock) = 0;
    uint32_t m_txSeq GUARDED_BY(m_lock) = 0;
    int64_t m_txT0 GUARDED_BY(m_lock) = 0;
    int64_t m_txLastFrameUs GUARDED_BY(m_lock) = 0;
    int64_t m_txLastAnchorUs GUARDED_BY(m_lock) = 0;
    int m_txBurst GUARDED_BY(m_lock) = 0;

    // Touched only by start and stop (owner's thread) and by the tick, which never overlap.
    OpusCodec::EncoderHandle m_encoder;
    int64_t m_nextFrameUs = 0; // deadline of the next frame the timer owes (uptime)
    // Owner's thread only.
    std::unique_ptr<RepeatingTimer> m_timer;

    // The tick's own storage, sized here so that a tick allocates nothing.
    std::array<float, AudioFormat::kFrame> m_frame {};
    std::array<float, AudioFormat::kFrame> m_micFrame {};
    std::array<uint8_t, TimedAudioHeader::kSize + kMaxPacket> m_datagram {}; // header room, then packet
    TargetList m_sendTargets;

    std::atomic<float> m_level { 0 };
    std::atomic<uint64_t> m_underruns { 0 };
    const std::unique_ptr<SerialQueue> m_queue;
};

} // namespace quillon
