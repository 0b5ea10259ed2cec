#pragma once

#include "eco/eco_room_member.h"
#include "eco/eco_room_member_record.h"
#include "eco/eco_room_welcome.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "wire/control_type.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::test {

// A phone's member side of a room, written from the protocol and not from our engine: it joins,
// takes the welcome, assembles a roster stream from the stream's own snapshot and replays only
// the single-member records that came after that assembly began, keeps partial records while
// records keep coming (15 s), applies single records at once, and asks for a resync when a
// heartbeat shows a drifted roster. It leads nothing and keeps no queue.
//
// Single-threaded: everything runs on the executor that `later` posts to (virtual time in tests
// and benchmarks).
class RoomPhone {
public:
    using Send = std::function<void(ControlType kind, const std::string& ip, uint16_t port, const std::string& text)>;

    static constexpr double kJoinTimeout = 5;
    static constexpr double kAssemblyGap = 15;
    static constexpr double kResyncSpacing = 10;
    static constexpr double kResyncAfterJoin = 15;
    static constexpr size_t kMaxDeltaLog = 3996;

    // `clock` and `later` are not owned and outlive the phone; `random` gives 0 to 2^30 - 1.
    RoomPhone(std::string id, std::string ip, Send send, const Clock& clock, Executor& later,
              std::function<uint32_t()> random);

    const std::string& id() const { return m_id; }
    const std::string& ip() const { return m_ip; }
    bool joined() const { return m_joined; }
    bool inRoom() const { return m_code.has_value(); }
    // The leader joined or being joined.
    const std::string& leaderIp() const { return m_pendingIp; }
    const std::vector<EcoRoomMember>& members() const { return m_members; }
    int64_t digest() const;
    // Goes up whenever the roster may have changed.
    uint64_t revision() const { return m_revision; }

    // Sends the join twice to the leader; a welcome from there within 5 s completes it.
    void join(const std::string& code, const std::string& leaderIp, char role = 'r');
    // Tells every other member of the room joined that it leaves (twice, 0.06 s apart) and
    // forgets the room, joined or not.
    void leave();
    // A room datagram from `ip`; other kinds are ignored.
    void handle(ControlType kind, const std::string& ip, std::string_view text);
    // Every 100 ms: gives a join up at its deadline.
    void tick();

private:
    double now() const { return static_cast<double>(m_clock.uptimeUs()) / 1e6; }
    void later(double seconds, std::function<void()> action);
    void handleWelcome(const std::string& ip, std::string_view text);
    void handleHeartbeat(const std::string& ip, const EcoRoom::Welcome& welcome);
    void handleMember(const std::string& ip, std::string_view text);
    void handleLeave(const std::string& ip, std::string_view text);
    void assemble(double t);
    std::vector<EcoRoomMember> apply(std::vector<EcoRoomMember> members, const EcoRoom::Member& record, double t) const;
    const EcoRoomMember* leader() const;
    void leaveRoom();

    const std::string m_id;
    const std::string m_ip;
    const Send m_send;
    const Clock& m_clock; // not owned
    Executor& m_later;    // not owned
    const std::function<uint32_t()> m_random;

    std::optional<std::string> m_code; // the room joined or being joined
    std::string m_pendingIp;           // where the welcome must come from, while joining
    bool m_joined = false;
    char m_role = 'r';
    std::string m_leaderId;
    std::vector<EcoRoomMember> m_members;
    double m_joinDeadline = kDistantPast;
    double m_joinedAt = kDistantPast;
    double m_lastResyncAt = kDistantPast;
    std::map<int, EcoRoom::Member> m_memberChunks;
    int m_memberTotal = 0;
    double m_memberChunkStart = kDistantPast;
    double m_memberChunkAt = kDistantPast;
    std::deque<std::pair<double, EcoRoom::Member>> m_deltaLog;
    uint64_t m_generation = 0; // a delayed resync of an earlier room does nothing
    uint64_t m_revision = 0;
};

} // namespace quillon::test
