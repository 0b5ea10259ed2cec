#pragma once

#include "audio/opus_codec.h"
#include "audio/spsc_ring.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "wire/eco_seq_tracker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quillon {

class MacRecorder;

// The network thread's half of one peer: it sequences and decodes the peer's datagrams and queues
// the decoded frames, which the holder of the receiver's lock (a render, mostly) takes into the
// jitter buffer. The queue is wait-free on both sides, so a render never waits for a decode.
struct RxInbox {
    enum class Kind : uint8_t {
        concealed, // decoder concealment of a lost frame
        bare,      // a decoded packet
        timed,     // a decoded packet of a timed datagram, to be aligned to its anchor
    };
    // What goes with the samples of one queued frame.
    struct Note {
        Kind kind = Kind::bare;
        uint8_t sid = 0;
        uint32_t seq = 0;
        int32_t count = 0; // samples, at most OpusCodec::kMaxFrameSamples
        int64_t arrivalUs = 0;
        int32_t skip = 0; // queue storage passed over before the samples (set by post)
    };

    static constexpr size_t kQueuedSamples = 16384; // 340 ms of 48 kHz mono
    static constexpr size_t kQueuedNotes = 128;

    explicit RxInbox(bool withDecoder);
    ~RxInbox();

    // Network thread: room in the queue for a frame of `count` samples, for the decoder to write
    // into; null (the frame to be dropped) while the queue is full. post() queues what was written.
    float* reserve(int count) REQUIRES(lock);
    // Network thread: queues the frame written through the last reserve(), `note.count` samples
    // of it at most; false (and the frame dropped) when there was none.
    bool post(Note note) REQUIRES(lock);
    // Holder of the receiver's lock: the oldest queued frame, its samples in place until
    // drop(); null when none is queued.
    const float* front(Note& note) const;
    // Holder of the receiver's lock: drops the frame that front() gave.
    void drop(const Note& note);

    // Samples queued, for listings: from any thread, a moment's view.
    int64_t queued() const { return static_cast<int64_t>(m_samples.size()); }

    const bool canDecode; // a phone whose decoder libopus made

    // The network thread holds `lock` for one datagram, decode included; others hold it only for
    // copies, and a render only tries it (see RxPeer::conceal).
    PriorityInheritingMutex lock;
    OpusCodec::DecoderHandle decoder GUARDED_BY(lock);
    EcoSeqTracker seq GUARDED_BY(lock);
    std::vector<float> scratch GUARDED_BY(lock); // the decode target
    std::shared_ptr<MacRecorder> recorder GUARDED_BY(lock); // gets every decoded packet

    std::atomic<WallTime> heard;         // last datagram or block
    std::atomic<int64_t> packets { 0 };  // audio datagrams received
    std::atomic<int64_t> dropped { 0 };  // frames the full queue refused

private:
    explicit RxInbox(OpusCodec::DecoderHandle made);

    SpscRing<float> m_samples { kQueuedSamples };
    SpscRing<Note> m_notes { kQueuedNotes };
    std::span<float> m_reserved GUARDED_BY(lock); // what the last reserve() gave
    size_t m_reservedSkip GUARDED_BY(lock) = 0;
};

} // namespace quillon
