#pragma once

#include "audio/rx_peer.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/mutex_lock.h"
#include "wire/eco_anchor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class MacRecorder;

// Makes the Mac a speaker for phones. The network queue hands in every audio datagram of an
// admitted phone: timed ones are sequenced and short losses concealed, and the Opus packet is
// decoded into the phone's inbox, the recorder getting a copy. Each output's render thread takes
// what the inboxes hold into the jitter buffers, aligns timed streams to their sender's anchor,
// pulls the peers routed to it, applies the noise gate, gain and mute, meters them and mixes
// them. The device-sync layer reads the health report; the receiver model admits, routes, mutes,
// records and lists the peers.
//
// The network thread never takes the receiver's lock for a datagram: it finds the inbox of a
// datagram's sender in a table that accept() and remove() publish (each publication a fresh copy,
// freed by whoever lets go of it last, never the render) and that it keeps until the next
// publication, decodes under the inbox's own lock, and queues the frame wait-free; the mixer's
// delay, which it answers phones with, is an atomic. It does take the receiver's lock for a
// clock sample of a probe reply (through withPeer), as the owner's threads do for settings and
// listings. So that none of them keeps a render waiting behind a thread of lower priority, the
// locks a render takes (the receiver's, and an inbox's, which it only tries) inherit priority.
// One lock guards the receiver and every peer, and no other lock is taken while it is held: the
// clock is read before it is taken, recorder writes and closes happen after it is released.
// render() holds it for the pulls of its output, so everything else holds it briefly and neither
// allocates nor formats text under it: what needs memory is made before the lock is taken and
// freed after it is released.
class MacReceiver {
public:
    // Peers by address text, the monitor under "local". The table order that every listing
    // follows is this map's: by address text.
    using PeerTable = std::map<std::string, std::unique_ptr<RxPeer>, std::less<>>;
    // The phones' inboxes by address, as the network thread finds them.
    using InboxTable = std::map<std::string, std::shared_ptr<RxInbox>, std::less<>>;

    // A snapshot of one phone peer.
    struct Info {
        std::string ip;
        std::string name;
        float level = 0;
        bool muted = false;
        float gain = 1.0f;
        std::string route;
        bool recording = false; // a recorder is attached
        WallTime since = 0;     // the peer's start
        WallTime heard = 0;
        int64_t packets = 0;
        int underruns = 0; // of its jitter buffer
        bool operator==(const Info&) const = default;
    };

    static constexpr std::string_view kLocalKey = "local";
    static constexpr int kDefaultDelayMs = 40;
    static constexpr float kDefaultGateDb = -100.0f;
    static constexpr int64_t kDefaultLatencyUs = 20'000; // for an output without a measurement

    explicit MacReceiver(const Clock& clock); // not owned; must outlive the receiver
    ~MacReceiver();
    MacReceiver(const MacReceiver&) = delete;
    MacReceiver& operator=(const MacReceiver&) = delete;

    // A new phone peer on `route`; an existing one only takes the new name. accept() and
    // remove() publish the network thread's table: call them from one thread (the owner's).
    void accept(std::string_view ip, std::string_view name, std::string_view route);
    // Takes the peer out; its recorder, if any, is closed after the lock is released, and this
    // waits for every block queued to it. Do not call from a recorder's queue.
    void remove(std::string_view ip);
    // Installs or clears the peer's recorder and returns the one attached before, for the caller
    // to close. Without a peer nothing is stored and the result is null.
    std::shared_ptr<MacRecorder> setRecorder(std::string_view ip, std::shared_ptr<MacRecorder> recorder);
    // The monitored microphone's samples: played as the peer "local" (created on the first call,
    // named "You") on `route`.
    void pushLocal(std::span<const float> samples, std::string_view route);

    // One audio datagram from `ip`, for one thread at a time (the network queue). False when
    // `ip` is no peer with a decoder (the caller may ask the user about it); true otherwise,
    // whatever became of the datagram. Never takes the lock a render holds.
    bool handleAudio(std::span<const uint8_t> bytes, std::string_view ip) EXCLUDES(m_lock);

    // Writes the mono mix of the peers routed to `uid` into out[0 ..< count], within -1 to 1.
    // For an output's render thread: allocates nothing. A count beyond the largest an output asks
    // for (AudioOutput::kMaxRenderFrames) is mixed in parts. out[0] leaves the speaker the
    // output's latency (setOutLatencyUs) after the call, or where the last call's samples run
    // out when this one comes late while they still play, and the rest follows at 48 kHz.
    void render(std::string_view uid, float* out, int count);

    // Sets or clears the peer's timing anchor; nothing without a peer.
    void setAnchor(std::string_view ip, std::optional<Eco::Anchor> anchor);

    // The addresses of the phone peers (the monitor left out), in table order.
    std::vector<std::string> remoteKeys() const;
    // "ip:rtt:loss‰:jitter(0.1 ms):buffer ms:offset:stable:skew" for every phone peer with a
    // valid clock or a sequence history, joined by ";" in table order; "" when none qualifies.
    std::string healthReport() const;
    // The phone peers (the monitor left out), oldest start first.
    std::vector<Info> snapshot() const;

    // The route of every peer, the monitor included, in table order, duplicates kept.
    std::vector<std::string> routesInUse() const;

    // Settings that other owners write, each under the lock.
    bool hasPeer(std::string_view ip) const;
    // Without the lock: the network thread answers phones' delay queries with it.
    int delayMs() const { return m_delayMs.load(std::memory_order_relaxed); }
    void setDelayMs(int ms) { m_delayMs.store(ms, std::memory_order_relaxed); } // every jitter buffer's lower depth bound
    void setGateDb(float db); // -99 or below turns the gate off
    void setGlobalMuted(bool muted);
    // Timed datagrams are recognised while on. Off also returns every peer to adaptive play-out:
    // no fixed ratio, no timing error, the drift controller at its start.
    void setEcoAudio(bool on);
    void setOutLatencyUs(std::string_view uid, int64_t us);

    // Sends the peer's samples to the output `route`; nothing without a peer. The text is made by
    // the caller and the old one freed after the lock.
    void setRoute(std::string_view ip, std::string route);

    // Runs fn(RxPeer&) under the lock when `ip` is a peer (its gain, mute, clock filter, ...);
    // false when it is not. fn must be short, must take no other lock and must not allocate
    // (setRoute changes the route). The frames in the peer's inbox are taken first, so that they
    // meet the state they arrived under.
    template <typename Fn>
    bool withPeer(std::string_view ip, Fn&& fn) EXCLUDES(m_lock)
    {
        MutexLock lock(m_lock);
        RxPeer* peer = find(ip);
        if (peer) {
            takeInbox(*peer);
            fn(*peer);
        }
        return peer != nullptr;
    }

private:
    RxPeer* find(std::string_view ip) const REQUIRES(m_lock);
    // Puts `entry` into the table unless its key is taken by then; false (and the entry handed
    // back, to be freed after the lock) when it was.
    bool insertPeer(PeerTable::node_type& entry) REQUIRES(m_lock);
    // Copies one record per peer that wanted(peer) picks into `records` and returns how many it
    // copied. The records and their texts (through reserve(record, bytes)) are sized outside the
    // lock, and sized again when the table outgrew them in between, so the copy allocates
    // nothing under the lock; extra records are left at the end for the caller to drop.
    template <typename Record, typename Wanted, typename Reserve, typename Copy>
    size_t copyPeers(std::vector<Record>& records, Wanted wanted, Reserve reserve, Copy copy) const EXCLUDES(m_lock);
    // Swaps in a copy of the network thread's table with `ip` mapped to `inbox`, or taken out
    // when that is null. Allocates: never under a lock.
    void publishInbox(std::string_view ip, std::shared_ptr<RxInbox> inbox) EXCLUDES(m_inboxLock, m_lock);
    // The network thread's table, taken anew after a publication.
    const InboxTable& takenInboxes() EXCLUDES(m_inboxLock);
    // Moves the frames the network thread queued for the peer into its jitter buffer.
    void takeInbox(RxPeer& peer) REQUIRES(m_lock);
    // Steers the play-out of a timed peer so that the frame just pushed sounds when its
    // sender's anchor says.
    void alignToAnchor(RxPeer& peer, uint8_t sid, uint32_t seq, int64_t nowUs, double bufferedUs) REQUIRES(m_lock);
    int64_t latencyUs(std::string_view uid) const REQUIRES(m_lock);
    // Pulls `count` samples of the peer into `out`; on time, the first of them sounds `latencyUs`
    // after `nowUs`.
    void mix(RxPeer& peer, float* out, int count, int64_t nowUs, int64_t latencyUs) REQUIRES(m_lock);

    const Clock& m_clock; // not owned

    // m_lock guards every field below and every field of every peer (reached through m_peers).
    mutable PriorityInheritingMutex m_lock;
    PeerTable m_peers GUARDED_BY(m_lock);
    bool m_globalMuted GUARDED_BY(m_lock) = false;
    float m_gateDb GUARDED_BY(m_lock) = kDefaultGateDb;
    // One peer's samples during a render, sized for the largest request up front.
    std::unique_ptr<float[]> m_mixTmp GUARDED_BY(m_lock);
    // Also read by the network thread, without the lock.
    std::atomic<bool> m_ecoAudio = false;
    std::atomic<int> m_delayMs = kDefaultDelayMs;
    std::map<std::string, int64_t, std::less<>> m_outLatencyUs GUARDED_BY(m_lock); // per output uid

    // Held for a pointer copy only: the owner swaps the table, the network thread takes it when
    // the count of publications says that there is a new one.
    mutable Mutex m_inboxLock;
    std::shared_ptr<const InboxTable> m_inboxes GUARDED_BY(m_inboxLock);
    std::atomic<uint64_t> m_inboxPublished = 0; // written under m_inboxLock
    // handleAudio's own: the table it took and the publication that it is. A datagram then
    // takes no lock and no reference; a peer's removed inbox lives on here until the next.
    std::shared_ptr<const InboxTable> m_takenInboxes;
    uint64_t m_taken = 0;
};

} // namespace quillon
