#pragma once

#include "eco/eco_address.h"
#include "eco/eco_nearby_party.h"
#include "eco/eco_room_event.h"
#include "eco/eco_room_member_record.h"
#include "eco/eco_room_state.h"
#include "eco/eco_room_welcome.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/task.h"
#include "platform/thread_annotations.h"
#include "wire/control_type.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

// The party-room engine: one device, the leader, admits members to a room named by a
// six-character code, keeps the roster and the shared song queue, and hands leadership to the
// member with the smallest id when it goes. This device plays either part and speaks the
// phones' protocol, over the injected hooks only.
//
// Threads: the owner's operations and handle() run on the main thread, tick() on the sync tick
// queue, scheduled sends and roster-stream steps on the queue behind `later`. One lock guards
// every field; no send, no `later` and no callback happens while it is held (Clang checks both
// through the annotations), and callbacks run on whichever thread did the work. Intervals are measured on the clock's monotonic uptime, so
// a step of the wall clock moves no deadline.
//
// Built only through make(): scheduled work holds the engine without owning it and does
// nothing once it is gone.
class EcoRoomManager final : public std::enable_shared_from_this<EcoRoomManager> {
    struct Token {
        explicit Token() = default;
    };

public:
    using Address = EcoAddress;

    // What the owner supplies; fixed for the engine's life. selfName, selfIp and randomBits are
    // called with the lock held and must not call back into the engine.
    struct Hooks {
        std::function<std::string()> selfName;              // this device's name in rooms
        std::function<std::optional<std::string>()> selfIp; // this device's IPv4 address, if known
        std::function<bool()> enabled;                      // rooms switched on
        // One control datagram (the text cut to 60 bytes by the sender); from any thread.
        std::function<void(ControlType kind, const std::string& ip, uint16_t port, const std::string& text)> send;
        // Runs the task once after the delay, on a shared background queue (Executor::postAfter).
        std::function<void(std::chrono::microseconds delay, Task task)> later;
        std::function<uint32_t()> randomBits;                // uniform in 0 to 2^30 - 1
        std::function<std::vector<Address>()> announceTargets; // where announcements go
        // A room (own, joining or joined) or a nearby one began: the owner's tick has it to time
        // from now on. With no lock of ours held.
        std::function<void()> began = [] {};
    };

    using StateCallback = std::function<void(const std::optional<EcoRoomState>&)>;
    using EventCallback = std::function<void(const EcoRoomEvent&)>;
    using NearbyCallback = std::function<void(const std::optional<EcoNearbyParty>&)>;

    static constexpr size_t kMaxMembers = 250;
    static constexpr size_t kMaxQueue = 100;
    static constexpr size_t kMaxJoinCandidates = 24;
    static constexpr double kJoinTimeout = 5;
    static constexpr double kSilenceLimit = 120;
    static constexpr double kHeartbeatPeriod = 30;
    static constexpr double kAnnouncePeriod = 15;
    static constexpr double kNearbyLifetime = 45;
    static constexpr double kRepeatDelay = 0.06;   // second copy of a message sent twice
    static constexpr double kRecordSpacing = 0.035; // between roster records and queue chunks
    // Room datagrams to one address per second, below the 50 a receiver takes from one sender,
    // which counts the sync layer's messages too.
    static constexpr size_t kMaxSendsPerSecond = 40;
    static constexpr double kStaggerStep = 0.002;   // per group of 8 recipients
    static constexpr size_t kStaggerGroup = 8;
    static constexpr size_t kMaxTwoPassRecipients = 15;
    static constexpr int kMaxRosterStreams = 8;
    // One address draws at most one roster stream per this many seconds, unless the join is a
    // rejoin: it comes from the address where its id was last heard, and within this many seconds
    // of the id's removal when it is not listed.
    static constexpr double kStreamSpacing = 30;
    // A join may take over an id only once the id's address has been silent this long.
    static constexpr double kTakeoverSilence = 30;
    static constexpr double kAssemblyGap = 15;      // a roster record later than this starts anew
    // Single-member records kept and replayed onto every roster adopted within this window, so
    // a repeated roster stream (a snapshot) cannot revert newer changes.
    static constexpr double kDeltaReplayWindow = 15;
    static constexpr size_t kMaxDeltaLog = 3996;
    static constexpr double kHeartbeatSpread = 5;
    static constexpr double kResyncSpacing = 10;
    static constexpr double kResyncAfterJoin = 15;
    static constexpr double kMinQueueHold = 0.4;

    EcoRoomManager(Token, std::string selfId, Hooks hooks, const Clock& clock);
    // `clock` is not owned and must outlive the engine.
    static std::shared_ptr<EcoRoomManager> make(std::string selfId, Hooks hooks, const Clock& clock);

    // Copies taken under the lock.
    std::optional<EcoRoomState> state() const EXCLUDES(m_lock);
    std::optional<EcoNearbyParty> nearby() const EXCLUDES(m_lock);
    // Neither in nor joining a room, and none nearby: a tick has nothing to do.
    bool idle() const EXCLUDES(m_lock);
    // Installs the state and event callbacks and returns the room as it stands, under one
    // holding of the lock, so no change falls between the copy and the first callback.
    std::optional<EcoRoomState> observe(StateCallback onState, EventCallback onEvent) EXCLUDES(m_lock);
    void setOnNearby(NearbyCallback onNearby) EXCLUDES(m_lock);

    // The rooms switch, asked anew at every call.
    bool enabled() const { return m_hooks.enabled(); }

    // A new room led by this device; none when rooms are off or a room exists.
    std::optional<EcoRoomState> create() EXCLUDES(m_lock);
    // Asks the first 24 candidates to admit this device; false (with joinFailed) when it could
    // not start.
    bool join(std::string_view typedCode, const std::vector<Address>& candidates, char role) EXCLUDES(m_lock);
    void leave() EXCLUDES(m_lock);
    // Leader only: removes the member and tells it so.
    void kick(const std::string& id) EXCLUDES(m_lock);
    // Any device in a room: applied at the leader, sent to it otherwise.
    void requestQueueOp(const std::string& owner, const std::string& songId, char op) EXCLUDES(m_lock);
    // Effective only at the leader.
    void applyQueueOp(const std::string& owner, const std::string& songId, char op) EXCLUDES(m_lock);

    // The seven room message kinds.
    static bool isRoomType(ControlType type);
    // One room datagram after the sync engine's rate limit; other types are ignored.
    void handle(ControlType type, const std::string& ip, uint16_t port, std::string_view text) EXCLUDES(m_lock);
    // Any control datagram from `ip`: its member counts as heard.
    void touch(const std::string& ip) EXCLUDES(m_lock);
    // Every 100 ms: expiry of joins and nearby rooms, silent members, heartbeat, announcements.
    // `tickUs` is the uptime at which this tick was due; the periods count from there.
    void tick(int64_t tickUs) EXCLUDES(m_lock);

private:
    struct PendingJoin {
        std::string code;
        std::string ip; // where the welcome must come from; "*" for anywhere
    };
    struct Departure {
        std::string ip; // where the member was last heard
        double at = 0;  // when it was removed
    };
    using Action = std::function<void(EcoRoomManager&)>;

    double now() const;
    static double seconds(int64_t uptimeUs) { return static_cast<double>(uptimeUs) / 1e6; }
    // Whether `period` seconds lie between `since` and `t`. Both are whole microseconds of
    // uptime, so a difference that misses the period by rounding alone has reached it.
    static bool passed(double since, double t, double period) { return t - since >= period - 0.5e-6; }
    void after(double seconds, Action action) EXCLUDES(m_lock);
    void sendLater(double seconds, ControlType kind, const Address& to, const std::string& text) EXCLUDES(m_lock);
    void sendNow(ControlType kind, const Address& to, const std::string& text) EXCLUDES(m_lock);
    // When the next datagram to `host` may go: at `t`, or later once kMaxSendsPerSecond went
    // there within the last second.
    double sendSlotLocked(const std::string& host, double t) REQUIRES(m_lock);
    void sendTwice(ControlType kind, const Address& to, const std::string& text) EXCLUDES(m_lock);
    void sendStaggered(ControlType kind, const std::vector<Address>& recipients, const std::string& text, double base)
        EXCLUDES(m_lock);
    void fanout(ControlType kind, const std::vector<Address>& recipients, const std::string& text) EXCLUDES(m_lock);
    // Runs a state report taken under the lock, once the lock is released.
    void notifyState(const Task& stateReport) EXCLUDES(m_lock);
    // Addresses of the members other than this device and `except`, in roster order.
    std::vector<Address> othersOf(const EcoRoomState& room, std::string_view except = {}) const;
    std::optional<EcoRoomState> copyState() const EXCLUDES(m_lock);
    // The state callback bound to a copy of the room, or nothing without one.
    Task stateReportLocked() const REQUIRES(m_lock);
    void emitEvent(const EcoRoomEvent& event) EXCLUDES(m_lock);

    void reset(const EcoRoomState& old) EXCLUDES(m_lock);
    void removeMember(const std::string& id) EXCLUDES(m_lock);

    void handleJoin(const std::string& ip, uint16_t port, std::string_view text) EXCLUDES(m_lock);
    // Whether `id` was last heard at `ip`: listed there, or removed from there within 30 s.
    bool isRejoinLocked(const std::string& id, const std::string& ip, double t) REQUIRES(m_lock);
    void noteDepartureLocked(const EcoRoomMember& member, double t) REQUIRES(m_lock);
    // The kick (or refusal) text twice, the repeat only while `id` has not been admitted since.
    void sendKick(const std::string& id, const Address& to, const std::string& text) EXCLUDES(m_lock);
    void handleWelcome(const std::string& ip, uint16_t port, std::string_view text) EXCLUDES(m_lock);
    void handleHeartbeat(const std::string& ip, const EcoRoom::Welcome& welcome) EXCLUDES(m_lock);
    void resendJoin(const std::string& text) EXCLUDES(m_lock);
    void handleLeave(const std::string& ip, std::string_view text) EXCLUDES(m_lock);

    void handleMember(const std::string& ip, std::string_view text) EXCLUDES(m_lock);
    // With every record of the assembly stored.
    bool adoptAssembledRosterLocked(double t) REQUIRES(m_lock);
    void keepDeltaLocked(double t, const EcoRoom::Member& record) REQUIRES(m_lock);
    std::vector<EcoRoomMember> applyMemberEntry(std::vector<EcoRoomMember> members, const EcoRoom::Member& record,
                                                double t, const std::string& leaderId) const;
    void sendMemberChange(const EcoRoomMember& member, bool removal) EXCLUDES(m_lock);
    void sendUpsert(const EcoRoomMember& member) EXCLUDES(m_lock) { sendMemberChange(member, false); }
    void sendRemoval(const EcoRoomMember& member) EXCLUDES(m_lock) { sendMemberChange(member, true); }
    // `rejoin`: the join comes from where its id was last heard, which lifts the once-per-30-s limit.
    void startRosterStream(const EcoRoomMember& member, bool rejoin) EXCLUDES(m_lock);
    void pumpRosterStreams() EXCLUDES(m_lock);
    void streamRoster(const std::string& ip) EXCLUDES(m_lock);
    void sendStreamCatchUp(const std::string& ip, const std::string& id) EXCLUDES(m_lock);
    void sendCatchUpRecord(const Address& to, const EcoRoomMember& changed) EXCLUDES(m_lock);
    void checkStreamedMember(const std::string& ip, const std::string& id) EXCLUDES(m_lock);
    void rosterStreamDone(const std::string& ip) EXCLUDES(m_lock);
    // The welcome of the room as it stands: its code, us as leader, count and digest.
    std::optional<std::string> welcomeTextLocked() const REQUIRES(m_lock);
    static double heartbeatStep(size_t others);
    void heartbeat() EXCLUDES(m_lock);
    void electLeader() EXCLUDES(m_lock);

    void handleQueueRequest(const std::string& ip, std::string_view text) EXCLUDES(m_lock);
    void handleQueueChunk(const std::string& ip, std::string_view text) EXCLUDES(m_lock);
    void scheduleQueueBroadcast() EXCLUDES(m_lock);
    void broadcastQueue() EXCLUDES(m_lock);
    void sendChunksTo(ControlType kind, const std::vector<std::string>& texts, const Address& to) EXCLUDES(m_lock);
    void announce(const EcoRoomState& room) EXCLUDES(m_lock);
    void handleAnnounce(const std::string& ip, uint16_t port, std::string_view text) EXCLUDES(m_lock);
    void setNearby(std::optional<EcoNearbyParty> value) EXCLUDES(m_lock);
    void tickLeader(double t) EXCLUDES(m_lock);
    void tickMember(double t) EXCLUDES(m_lock);

    const std::string m_selfId;
    const Hooks m_hooks;
    const Clock& m_clock; // not owned

    mutable Mutex m_lock;
    std::optional<EcoRoomState> m_state GUARDED_BY(m_lock);
    int64_t m_queueVer GUARDED_BY(m_lock) = 0;
    double m_joinedAt GUARDED_BY(m_lock) = kDistantPast;
    double m_joinDeadline GUARDED_BY(m_lock) = kDistantPast;
    double m_lastBroadcast GUARDED_BY(m_lock) = kDistantPast;
    std::optional<PendingJoin> m_pendingJoin GUARDED_BY(m_lock);
    std::map<int, EcoRoom::Member> m_memberChunks GUARDED_BY(m_lock);
    int m_memberTotal GUARDED_BY(m_lock) = 0;
    double m_memberChunkAt GUARDED_BY(m_lock) = kDistantPast;
    // Arrival time, record; oldest first.
    std::deque<std::pair<double, EcoRoom::Member>> m_deltaLog GUARDED_BY(m_lock);
    char m_joinRole GUARDED_BY(m_lock) = 'r';
    double m_lastResyncAt GUARDED_BY(m_lock) = kDistantPast;
    double m_lastQueueBroadcast GUARDED_BY(m_lock) = kDistantPast;
    bool m_queueBroadcastPending GUARDED_BY(m_lock) = false;
    // Leader: roster streams go to addresses, each to whoever is listed there when it starts.
    std::deque<std::string> m_rosterQueue GUARDED_BY(m_lock);
    int m_rosterStreams GUARDED_BY(m_lock) = 0;
    std::set<std::string> m_rosterBusy GUARDED_BY(m_lock); // addresses queued or being streamed
    // Per address being streamed: the members changed since its snapshot, by id, as they were
    // at their last change (a removed one included, for its removal record).
    std::map<std::string, std::map<std::string, EcoRoomMember>> m_streamChanges GUARDED_BY(m_lock);
    std::map<std::string, double> m_lastStreamAt GUARDED_BY(m_lock); // by address, within 30 s
    std::map<std::string, Departure> m_departures GUARDED_BY(m_lock); // by id, within 30 s
    // By address: when the last kMaxSendsPerSecond datagrams there went or will go, oldest first.
    std::map<std::string, std::deque<double>> m_sendSlots GUARDED_BY(m_lock);
    double m_nextSlotSweep GUARDED_BY(m_lock) = kDistantPast;
    std::map<int, std::vector<EcoRoom::QueueItem>> m_queueChunks GUARDED_BY(m_lock);
    int64_t m_queueChunkVer GUARDED_BY(m_lock) = -1;
    int m_queueChunkTotal GUARDED_BY(m_lock) = 0;
    std::optional<EcoNearbyParty> m_nearby GUARDED_BY(m_lock);
    double m_lastAnnounce GUARDED_BY(m_lock) = kDistantPast;
    StateCallback m_onState GUARDED_BY(m_lock);
    EventCallback m_onEvent GUARDED_BY(m_lock);
    NearbyCallback m_onNearby GUARDED_BY(m_lock);
};

} // namespace quillon
