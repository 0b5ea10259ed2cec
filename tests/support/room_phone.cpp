/*
 * Plays the phone's side of the room protocol. join() opens an attempt, which a welcome from the
 * asked address completes or tick() drops at the deadline. After that, welcomes are heartbeats: a
 * count or digest that differs from the roster here leads to a delayed repeat of the join request.
 * Numbered member records are collected into a whole new roster, while single ones change the
 * present roster at once. Leaving, being kicked and timing out all end in leaveRoom().
 */
#include "support/room_phone.h"

#include "eco/eco_room_join.h"
#include "eco/eco_room_leave.h"
#include "eco/eco_room_values.h"

#include <algorithm>
#include <cmath>

namespace quillon::test {

namespace {

constexpr uint16_t kPort = 8765;
// Seconds. Joins and leaves are sent again after this, so that one lost copy need not lose the
// message.
constexpr double kRepeatDelay = 0.06;

} // namespace

RoomPhone::RoomPhone(std::string id, std::string ip, Send send, const Clock& clock, Executor& later,
                     std::function<uint32_t()> random)
    : m_id(std::move(id))
    , m_ip(std::move(ip))
    , m_send(std::move(send))
    , m_clock(clock)
    , m_later(later)
    , m_random(std::move(random))
{
}

int64_t RoomPhone::digest() const
{
    std::vector<std::string_view> ids;
    for (const EcoRoomMember& member : m_members)
        ids.push_back(member.id);
    return EcoRoom::rosterDigest(std::move(ids));
}

void RoomPhone::later(double seconds, std::function<void()> action)
{
    // The posted actions capture `this` and are not cancelled here, so the phone must outlive
    // them.
    m_later.postAfter(std::chrono::microseconds(std::llround(seconds * 1e6)), std::move(action));
}

void RoomPhone::join(const std::string& code, const std::string& leaderIp, char role)
{
    // Encoded before any state changes: if that fails, or a room is already joined or being
    // joined, the call does nothing.
    const std::optional<std::string> text = EcoRoom::Join { code, m_id, "Phone " + m_id, role }.encode();
    if (!text || m_code)
        return;
    const double t = now();
    // A resync still waiting from an earlier room holds the old number and so stays silent.
    ++m_generation;
    m_code = code;
    m_pendingIp = leaderIp;
    m_joined = false;
    m_role = role;
    m_leaderId.clear();
    m_joinDeadline = t + kJoinTimeout;
    m_members = { { m_id, m_ip, kPort, "Phone " + m_id, role, t } };
    ++m_revision;
    m_send(ControlType::roomJoin, leaderIp, kPort, *text);
    later(kRepeatDelay, [this, leaderIp, text = *text] { m_send(ControlType::roomJoin, leaderIp, kPort, text); });
}

void RoomPhone::leave()
{
    if (!m_code)
        return;
    const std::optional<std::string> text = EcoRoom::encodeLeave({ *m_code, m_id, false });
    // A phone still waiting for its welcome goes silently. Once joined it tells each other member
    // directly: with four in the roster, three get two copies each.
    if (m_joined && text) {
        for (const EcoRoomMember& member : m_members) {
            if (member.id == m_id)
                continue;
            m_send(ControlType::roomLeave, member.ip, member.port, *text);
            // The member is copied because leaveRoom() empties m_members before the second copy is
            // sent.
            later(kRepeatDelay,
                  [this, to = member, text = *text] { m_send(ControlType::roomLeave, to.ip, to.port, text); });
        }
    }
    leaveRoom();
}

void RoomPhone::handle(ControlType kind, const std::string& ip, std::string_view text)
{
    switch (kind) {
    case ControlType::roomWelcome:
        return handleWelcome(ip, text);
    case ControlType::roomMember:
        return handleMember(ip, text);
    case ControlType::roomLeave:
        return handleLeave(ip, text);
    default:
        return;
    }
}

void RoomPhone::tick()
{
    if (m_code && !m_joined && now() >= m_joinDeadline)
        leaveRoom();
}

void RoomPhone::handleWelcome(const std::string& ip, std::string_view text)
{
    const std::optional<EcoRoom::Welcome> welcome = EcoRoom::parseWelcome(text);
    if (!welcome || !m_code)
        return;
    if (m_joined)
        return handleHeartbeat(ip, *welcome);
    // Only the address that was asked can complete the join, and only with the same code.
    if (welcome->code != *m_code || ip != m_pendingIp)
        return;
    const double t = now();
    m_joined = true;
    m_joinedAt = t;
    m_leaderId = welcome->leaderId;
    std::erase_if(m_members, [&](const EcoRoomMember& member) { return member.id == m_leaderId; });
    // The name stays empty until a member record brings one.
    m_members.push_back({ m_leaderId, ip, kPort, "", 'c', t });
    ++m_revision;
}

void RoomPhone::handleHeartbeat(const std::string& ip, const EcoRoom::Welcome& welcome)
{
    const EcoRoomMember* lead = leader();
    if (welcome.code != *m_code || !lead || lead->ip != ip || lead->id != welcome.leaderId)
        return;
    // Both sides count the whole roster, this phone and the leader included.
    if (welcome.count == static_cast<int64_t>(m_members.size()) && welcome.digest == digest())
        return;
    const double t = now();
    // A mismatch is no reason to ask again right after a resync or the join, or while numbered
    // records are still coming in.
    if (t - m_lastResyncAt < kResyncSpacing || t - m_joinedAt < kResyncAfterJoin
        || (!m_memberChunks.empty() && t - m_memberChunkAt < kAssemblyGap))
        return;
    // The spacing runs from this decision, not from the delayed send.
    m_lastResyncAt = t;
    const std::optional<std::string> text = EcoRoom::Join { *m_code, m_id, "Phone " + m_id, m_role }.encode();
    if (!text)
        return;
    // Spreads the requests of several phones over 0 to 1.999 s: a random value of 34567 leaves
    // 567, a delay of 0.567 s.
    later(static_cast<double>(m_random() % 2000) / 1000.0, [this, generation = m_generation, text = *text] {
        // Looked up afresh, since the roster may have been replaced during the delay and the
        // earlier pointer with it.
        const EcoRoomMember* lead = leader();
        if (generation == m_generation && m_joined && lead)
            m_send(ControlType::roomJoin, lead->ip, lead->port, text);
    });
}

void RoomPhone::handleMember(const std::string& ip, std::string_view text)
{
    const std::optional<EcoRoom::Member> record = EcoRoom::Member::parse(text);
    const EcoRoomMember* lead = leader();
    if (!record || !m_joined || !lead || lead->ip != ip)
        return;
    const double t = now();
    // Index 1 and up belongs to a numbered stream; anything lower is a single change.
    if (record->index >= 1) {
        // A different total or too long a pause means another stream, whose records must not mix
        // with the old ones.
        if (record->total != m_memberTotal || t - m_memberChunkAt > kAssemblyGap || m_memberChunks.empty()) {
            m_memberChunks.clear();
            m_memberTotal = record->total;
            m_memberChunkStart = t;
            m_deltaLog.clear();
        }
        m_memberChunkAt = t;
        // Keyed by index, so order and duplicates do not matter: with a total of 3, arrivals 2, 2,
        // 3, 1 complete it at the fourth.
        m_memberChunks[record->index] = *record;
        if (static_cast<int>(m_memberChunks.size()) == m_memberTotal)
            assemble(t);
        return;
    }
    // The change is applied now and also logged, because the snapshot being collected may be older
    // and would undo it.
    if (!m_memberChunks.empty()) {
        m_deltaLog.emplace_back(t, *record);
        if (m_deltaLog.size() > kMaxDeltaLog)
            m_deltaLog.pop_front();
    }
    m_members = apply(std::move(m_members), *record, t);
    ++m_revision;
}

// The snapshot of the stream, then the single records that arrived since this assembly began.
void RoomPhone::assemble(double t)
{
    // These pointers lead into m_members, which must not change until the new roster is built.
    std::map<std::string, const EcoRoomMember*> current;
    for (const EcoRoomMember& member : m_members)
        current[member.id] = &member;
    std::vector<EcoRoomMember> roster;
    for (const auto& [index, record] : m_memberChunks) {
        const auto old = current.find(record.id);
        const EcoRoomMember* known = old == current.end() ? nullptr : old->second;
        // Records carry no port, so a known member keeps its own; an empty name does not erase a
        // known one.
        roster.push_back({ record.id, record.ip, known ? known->port : kPort,
                           !record.name.empty() ? record.name : known ? known->name : std::string(), record.role, t });
    }
    std::vector<EcoRoom::Member> replay;
    for (const auto& [at, record] : m_deltaLog) {
        if (at >= m_memberChunkStart)
            replay.push_back(record);
    }
    m_memberChunks.clear();
    m_deltaLog.clear();
    for (const EcoRoom::Member& record : replay)
        roster = apply(std::move(roster), record, t);
    // A snapshot that lacks this phone is discarded and the old roster stays; a later heartbeat
    // that differs can then ask again.
    if (std::any_of(roster.begin(), roster.end(), [&](const EcoRoomMember& member) { return member.id == m_id; }))
        m_members = std::move(roster);
    ++m_revision;
}

std::vector<EcoRoomMember> RoomPhone::apply(std::vector<EcoRoomMember> members, const EcoRoom::Member& record,
                                            double t) const
{
    if (record.role == EcoRoom::kRemovedRole) {
        // Removing this phone or the leader is ignored here: this phone goes by a kick, and
        // without the leader's entry leader() would find nobody and the leader's messages would be
        // refused.
        if (record.id != m_id && record.id != m_leaderId)
            std::erase_if(members, [&](const EcoRoomMember& member) { return member.id == record.id; });
        return members;
    }
    const auto existing = std::find_if(members.begin(), members.end(),
                                       [&](const EcoRoomMember& member) { return member.id == record.id; });
    if (existing == members.end()) {
        members.push_back({ record.id, record.ip, kPort, record.name, record.role, t });
        return members;
    }
    const EcoRoomMember entry { record.id, record.ip, existing->port, record.name.empty() ? existing->name : record.name,
                                record.role, t };
    for (EcoRoomMember& member : members) {
        if (member.id == record.id)
            member = entry;
    }
    return members;
}

void RoomPhone::handleLeave(const std::string& ip, std::string_view text)
{
    const std::optional<EcoRoom::Leave> leave = EcoRoom::parseLeave(text);
    // Only kicks count; a plain leave from another member changes nothing here.
    if (!leave || !leave->kick || !m_code || leave->code != *m_code)
        return;
    const EcoRoomMember* lead = leader();
    // The asked leader may also turn the phone away before any welcome.
    if ((lead && lead->ip == ip) || (!m_joined && ip == m_pendingIp))
        leaveRoom();
}

// Null until joined. The pointer leads into m_members and holds only until the roster changes.
const EcoRoomMember* RoomPhone::leader() const
{
    if (!m_joined)
        return nullptr;
    const auto found = std::find_if(m_members.begin(), m_members.end(),
                                    [&](const EcoRoomMember& member) { return member.id == m_leaderId; });
    return found == m_members.end() ? nullptr : &*found;
}

void RoomPhone::leaveRoom()
{
    // The pending address and deadline may stay, as they are read only during an attempt and
    // join() sets them anew. The time of the last resync stays too, so its spacing carries over
    // into the next room.
    ++m_generation;
    m_code.reset();
    m_joined = false;
    m_leaderId.clear();
    m_members.clear();
    ++m_revision;
    m_memberChunks.clear();
    m_deltaLog.clear();
}

} // namespace quillon::test
