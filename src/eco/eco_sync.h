#pragma once

#include "eco/address_rate_limiter.h"
#include "eco/eco_address.h"
#include "eco/eco_audio_engine.h"
#include "eco/eco_room_manager.h"
#include "eco/eco_state_store.h"
#include "eco/paced_sender.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/mutex.h"
#include "platform/settings_store.h"
#include "wire/control_type.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// The control plane of the device-sync layer: capability offers and replies with a table of
// what each peer can do, a rate limit per sender, replicated registers kept in step by digests,
// pulls and paced dumps, the older phone messages mapped onto registers, clock-probe pacing,
// link-quality reports, the feature switches pushed into the audio engine, and the hand-over of
// room datagrams to the room engine, which it ticks (the room model shares it).
//
// Messages arrive on the main thread (noteTraffic, handle, applyLegacy); tick and applyFlags run
// on the sync tick queue. One lock guards the per-address tables; sends, the store, the room
// engine and the audio engine are reached only after it is released. Every interval is timed on
// the monotonic clock, so a step of the wall clock neither blocks nor hurries any of them. Each
// per-address table drops an address once its window or liveness has passed.
class EcoSync {
public:
    // The three switches of the audio side of the layer.
    struct Flags {
        bool clock = false;
        bool state = false;
        bool audioV2 = false;
        bool any() const { return clock || state || audioV2; }
    };

    // The capabilities last heard from one address; replaced whole by the next.
    struct PeerCaps {
        std::string ip;
        uint16_t port = 0; // source port of the capability message
        int64_t caps = 0;
        std::string id;
        char plat = 0;
        int64_t atUs = 0; // uptime when heard
        bool has(int64_t bit) const { return (caps & bit) != 0; }
        bool operator==(const PeerCaps&) const = default;
    };

    using SendFn = std::function<void(ControlType type, const std::string& host, uint16_t port, const std::string& text)>;

    // What the owner supplies. flags, roomsOn and send are required.
    struct Hooks {
        std::function<Flags()> flags;
        std::function<bool()> roomsOn;
        SendFn send;
        std::function<int()> targetMs = [] { return 120; };
        std::function<std::chrono::seconds()> probeInterval = [] { return std::chrono::seconds(5); };
        std::function<std::vector<EcoAddress>()> probeTargets = [] { return std::vector<EcoAddress>(); };
        // A peer was heard that was not live before: the owner's tick has it to time from now
        // on. From the thread that heard it, with no lock of ours held.
        std::function<void()> peerArrived = [] {};
    };

    static constexpr int kProtocol = 1;
    static constexpr int64_t kTimedAudioBit = 1;
    static constexpr int64_t kClockBit = 2;
    static constexpr int64_t kStateBit = 4;
    static constexpr int64_t kRoomsBit = 8;
    static constexpr int64_t kQualityBit = 256;
    static constexpr int64_t kLiveUs = 120'000'000;
    static constexpr int64_t kOfferUs = 30'000'000;
    static constexpr int64_t kReplyUs = 5'000'000;
    static constexpr int64_t kPullUs = 5'000'000;
    static constexpr int64_t kDumpUs = 5'000'000;
    static constexpr int64_t kGossipUs = 5'000'000;
    static constexpr int64_t kStatsUs = 2'000'000;
    static constexpr int64_t kPruneUs = 2'000'000;
    static constexpr int64_t kFastProbeUs = 100'000;
    static constexpr int kFastProbes = 8;
    static constexpr std::chrono::microseconds kDumpPace { 20'000 };
    static constexpr size_t kMaxLegacyCharacters = 36;
    // Long before any real uptime, so that the first test of every interval passes.
    static constexpr int64_t kLongAgoUs = std::numeric_limits<int64_t>::min() / 4;

    // The switches as "eco_flags" has them, read anew at every call.
    static Flags flagsFrom(const SettingsStore& settings);

    // `engine` may be null (the audio steps are then skipped), as may `rooms`. The clock and the
    // engine are not owned and must outlive the engine; `dispatch` makes the dump queue.
    EcoSync(std::string selfId, char platform, const Clock& clock, Dispatch& dispatch, Hooks hooks,
            EcoAudioEngine* engine = nullptr, std::shared_ptr<EcoRoomManager> rooms = nullptr);
    ~EcoSync();
    EcoSync(const EcoSync&) = delete;
    EcoSync& operator=(const EcoSync&) = delete;

    // A control datagram from host:port reached the main thread: offers capabilities to it (at
    // most every 30 s) and tells the room engine that the sender is alive.
    void noteTraffic(const std::string& host, uint16_t port) EXCLUDES(m_lock);
    // True when the type belongs to this engine ("9", "=", ">", "N" and the room types), whether
    // or not it was acted on. Only these types count against their sender's 50 a second; the
    // phone's own messages never meet that limit.
    bool handle(ControlType type, const std::string& host, uint16_t port, const std::string& text) EXCLUDES(m_lock);
    // "2", "5" and "8" from a phone that keeps no registers itself set "fx", "dj" and "eq".
    void applyLegacy(ControlType type, const std::string& host, const std::string& text) EXCLUDES(m_lock);
    // Every 100 ms on the sync tick queue. `tickUs` is the uptime at which this tick was due:
    // the periods count from there, so what falls due between two ticks never waits for a
    // third because the second ran a little earlier in its slot than the first.
    void tick(int64_t tickUs) EXCLUDES(m_lock);
    // Pushes the switches into the audio engine when they changed (or always when forced); a
    // forced call also renews the timed-audio marks of every live peer.
    void applyFlags(bool force) EXCLUDES(m_lock);

    // The capabilities of a live peer at `host`.
    std::optional<PeerCaps> peer(const std::string& host) const EXCLUDES(m_lock);
    // Every live peer, in address order.
    std::vector<PeerCaps> livePeers() const EXCLUDES(m_lock);
    // Whether any peer is known, live or not yet pruned.
    bool anyPeer() const EXCLUDES(m_lock);

    const std::string& selfId() const { return m_selfId; }
    EcoStateStore& store() { return m_store; }
    const std::shared_ptr<EcoRoomManager>& rooms() const { return m_rooms; }
    // Entries of the per-address tables, the rate windows included (for tests of their bound).
    size_t addressEntries() const EXCLUDES(m_lock);

    // The legacy message types and the register each one sets.
    static std::optional<std::string> legacyKey(ControlType type);

private:
    struct ProbeState {
        int sent = 0;
        int64_t lastAtUs = kLongAgoUs;
    };

    static bool isLive(const PeerCaps& peer, int64_t nowUs) { return nowUs - peer.atUs < kLiveUs; }
    std::optional<PeerCaps> livePeer(const std::string& host, int64_t nowUs) const EXCLUDES(m_lock);
    // Whether `stamp` is older than `window`; when it is (or missing), it becomes now.
    static bool claim(std::map<std::string, int64_t>& stamps, const std::string& host, int64_t window, int64_t nowUs);
    // The state-sync conditions: "state" on and a live peer that keeps registers.
    bool syncsState(const std::string& host) const;

    // Each of these sends, or reaches the store, the room engine or the audio engine.
    void sendCaps(const std::string& host, uint16_t port, bool reply) EXCLUDES(m_lock);
    void capsReceived(const std::string& host, uint16_t port, const std::string& text) EXCLUDES(m_lock);
    void registerReceived(const std::string& host, const std::string& text) EXCLUDES(m_lock);
    void stateReceived(const std::string& host, uint16_t port, const std::string& text) EXCLUDES(m_lock);
    void pullAll(const std::string& host, uint16_t port) EXCLUDES(m_lock);
    void dump(const std::string& host, uint16_t port, const std::vector<std::string>& keys) EXCLUDES(m_lock);

    void sendDueProbes(int64_t tickUs) EXCLUDES(m_lock);
    void gossip() EXCLUDES(m_lock);
    void sendQualityReports() EXCLUDES(m_lock);
    void prune(int64_t nowUs) EXCLUDES(m_lock);

    const std::string m_selfId;
    const char m_platform;
    const Clock& m_clock; // not owned
    const Hooks m_hooks;
    EcoAudioEngine* const m_engine; // not owned; may be null
    EcoStateStore m_store;
    AddressRateLimiter m_rate; // this engine's types per sender

    mutable Mutex m_lock;
    std::map<std::string, PeerCaps> m_peers GUARDED_BY(m_lock);
    std::map<std::string, int64_t> m_lastCapsSent GUARDED_BY(m_lock);
    std::map<std::string, int64_t> m_lastCapsReply GUARDED_BY(m_lock);
    std::map<std::string, int64_t> m_lastDump GUARDED_BY(m_lock);
    std::map<std::string, int64_t> m_lastPull GUARDED_BY(m_lock);
    std::map<std::string, ProbeState> m_probes GUARDED_BY(m_lock);
    std::string m_appliedKey GUARDED_BY(m_lock);

    // The tick's own, read and written only there.
    int64_t m_lastGossipUs = kLongAgoUs;
    int64_t m_lastStatsUs = kLongAgoUs;
    int64_t m_lastPruneUs = kLongAgoUs;

    PacedSender m_dumps;
    const std::shared_ptr<EcoRoomManager> m_rooms;
};

} // namespace quillon
