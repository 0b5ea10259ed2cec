#pragma once

#include "eco/eco_address.h"
#include "eco/eco_nearby_party.h"
#include "eco/eco_room_event.h"
#include "eco/eco_room_member_record.h"
#include "eco/eco_room_state.h"
#include "eco/eco_room_welcome.h"
#include "platform/clock.h"
#include "platform/task.h"
#include "wire/control_type.h"
#include "wire/phone_port.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
// every field; no send, no `later` and no callback happens while it is held, and callbacks run
// on whichever thread did the work. Intervals are measured on the clock's monotonic uptime, so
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
    };

    using StateCallback = std::function<void(const std::optional<EcoRoomState>&)>;
    using EventCallback = std::function<void(const EcoRoomEvent&)>;
    using NearbyCallback = std::function<void(const std::optional<EcoNearbyParty>&)>;

    static constexpr uint16_t kPort = kPhonePort;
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
    static constexpr double kStaggerStep = 0.002;   // per group of 8 recipients
    static constexpr size_t kStaggerGroup = 8;
    static constexpr size_t kMaxTwoPassRecipients = 15;
    static constexpr size_t kMaxTwoPassRecords = 40;
    static constexpr int kMaxRosterStreams = 8;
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
    std::optional<EcoRoomState> state() const;
    std::optional<EcoNearbyParty> nearby() const;
    // Installs the state and event callbacks and returns the room as it stands, under one
    // holding of the lock, so no change falls between the copy and the first callback.
    std::optional<EcoRoomState> observe(StateCallback onState, EventCallback onEvent);
    void setOnNearby(NearbyCallback onNearby);

    // The rooms switch, asked anew at every call.
    bool enabled() const { return m_hooks.enabled(); }

    // A new room led by this device; none when rooms are off or a room exists.
    std::optional<EcoRoomState> create();
    // Asks the first 24 candidates to admit this device; false (with joinFailed) when it could
    // not start.
    bool join(std::string_view typedCode, const std::vector<Address>& candidates, char role);
    void leave();
    // Leader only: removes the member and tells it so.
    void kick(const std::string& id);
    // Any device in a room: applied at the leader, sent to it otherwise.
    void requestQueueOp(const std::string& owner, const std::string& songId, char op);
    // Effective only at the leader.
    void applyQueueOp(const std::string& owner, const std::string& songId, char op);

    // The seven room message kinds.
    static bool isRoomType(ControlType type);
    // One room datagram after the sync engine's rate limit; other types are ignored.
    void handle(ControlType type, const std::string& ip, uint16_t port, std::string_view text);
    // Any control datagram from `ip`: its member counts as heard.
    void touch(const std::string& ip);
    // Every 100 ms: expiry of joins and nearby rooms, silent members, heartbeat, announcements.
    // `tickUs` is the uptime at which this tick was due; the periods count from there.
    void tick(int64_t tickUs);

private:
    struct PendingJoin {
        std::string code;
        std::string ip; // where the welcome must come from; "*" for anywhere
    };
    using Action = std::function<void(EcoRoomManager&)>;

    double now() const;
    static double seconds(int64_t uptimeUs) { return static_cast<double>(uptimeUs) / 1e6; }
    // Whether `period` seconds lie between `since` and `t`. Both are whole microseconds of
    // uptime, so a difference that misses the period by rounding alone has reached it.
    static bool passed(double since, double t, double period) { return t - since >= period - 0.5e-6; }
    void after(double seconds, Action action);
    void sendLater(double seconds, ControlType kind, const Address& to, const std::string& text);
    void sendTwice(ControlType kind, const Address& to, const std::string& text);
    void sendStaggered(ControlType kind, const std::vector<Address>& recipients, const std::string& text, double base);
    void fanout(ControlType kind, const std::vector<Address>& recipients, const std::string& text);
    // Addresses of the members other than this device and `except`, in roster order.
    std::vector<Address> othersOf(const EcoRoomState& room, std::string_view except = {}) const;
    std::optional<EcoRoomState> copyState() const;
    // Under the lock: the state callback bound to a copy of the room, or nothing without one.
    Task stateReportLocked() const;
    void emitEvent(const EcoRoomEvent& event);

    void reset(const EcoRoomState& old);
    void removeMember(const std::string& id);

    void handleJoin(const std::string& ip, uint16_t port, std::string_view text);
    void handleWelcome(const std::string& ip, uint16_t port, std::string_view text);
    void handleHeartbeat(const std::string& ip, const EcoRoom::Welcome& welcome);
    void resendJoin(const std::string& text);
    void handleLeave(const std::string& ip, std::string_view text);

    void handleMember(const std::string& ip, std::string_view text);
    // Under the lock, with every record of the assembly stored.
    bool adoptAssembledRosterLocked(double t);
    void keepDeltaLocked(double t, const EcoRoom::Member& record);
    std::vector<EcoRoomMember> applyMemberEntry(std::vector<EcoRoomMember> members, const EcoRoom::Member& record,
                                                double t, const std::string& leaderId) const;
    void sendMemberChange(const EcoRoomMember& member, bool removal);
    void sendUpsert(const EcoRoomMember& member) { sendMemberChange(member, false); }
    void sendRemoval(const EcoRoomMember& member) { sendMemberChange(member, true); }
    void startRosterStream(const EcoRoomMember& member);
    void pumpRosterStreams();
    void streamRoster(const EcoRoomMember& member);
    void rosterStreamDone(const std::string& id);
    void heartbeat();
    void electLeader();

    void handleQueueRequest(const std::string& ip, std::string_view text);
    void handleQueueChunk(const std::string& ip, std::string_view text);
    void scheduleQueueBroadcast();
    void broadcastQueue();
    void sendChunksTo(ControlType kind, const std::vector<std::string>& texts, const Address& to);
    void announce(const EcoRoomState& room);
    void handleAnnounce(const std::string& ip, uint16_t port, std::string_view text);
    void setNearby(std::optional<EcoNearbyParty> value);
    void tickLeader(double t);
    void tickMember(double t);

    const std::string m_selfId;
    const Hooks m_hooks;
    const Clock& m_clock; // not owned

    // m_lock guards every field below.
    mutable std::mutex m_lock;
    std::optional<EcoRoomState> m_state;
    int64_t m_queueVer = 0;
    double m_joinedAt = kDistantPast;
    double m_joinDeadline = kDistantPast;
    double m_lastBroadcast = kDistantPast;
    std::optional<PendingJoin> m_pendingJoin;
    std::map<int, EcoRoom::Member> m_memberChunks;
    int m_memberTotal = 0;
    double m_memberChunkAt = kDistantPast;
    std::deque<std::pair<double, EcoRoom::Member>> m_deltaLog; // arrival time, record; oldest first
    char m_joinRole = 'r';
    double m_lastResyncAt = kDistantPast;
    double m_lastQueueBroadcast = kDistantPast;
    bool m_queueBroadcastPending = false;
    std::deque<EcoRoomMember> m_rosterQueue;
    int m_rosterStreams = 0;
    std::set<std::string> m_rosterBusy;
    std::map<int, std::vector<EcoRoom::QueueItem>> m_queueChunks;
    int64_t m_queueChunkVer = -1;
    int m_queueChunkTotal = 0;
    std::optional<EcoNearbyParty> m_nearby;
    double m_lastAnnounce = kDistantPast;
    StateCallback m_onState;
    EventCallback m_onEvent;
    NearbyCallback m_onNearby;
};

} // namespace quillon
