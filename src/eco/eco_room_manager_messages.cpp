#include "eco/eco_room_manager.h"

#include "eco/eco_room_join.h"
#include "eco/eco_room_leave.h"
#include "eco/eco_room_queue.h"
#include "eco/eco_room_values.h"
#include "platform/mutex_lock.h"

#include <algorithm>

// The membership messages that arrive: join requests at the leader, welcomes and heartbeats,
// leave and kick.

namespace quillon {
namespace {

std::vector<std::string_view> idsOf(const std::vector<EcoRoomMember>& members)
{
    std::vector<std::string_view> ids;
    ids.reserve(members.size());
    for (const EcoRoomMember& member : members)
        ids.push_back(member.id);
    return ids;
}

constexpr uint32_t kResyncJitterMs = 2000;

} // namespace

void EcoRoomManager::handleJoin(const std::string& ip, uint16_t port, std::string_view text)
{
    const std::optional<EcoRoom::Join> join = EcoRoom::Join::parse(text);
    if (!join)
        return;
    const std::optional<EcoRoomState> room = copyState();
    if (!room || !room->isLeader() || join->code != room->code || join->id == m_selfId)
        return;
    const std::optional<EcoRoomMember> existing = room->memberWithId(join->id);
    if (!existing && room->members.size() >= kMaxMembers) {
        if (const auto refusal = EcoRoom::encodeLeave({ room->code, m_selfId, true }))
            sendKick(join->id, { ip, port }, *refusal);
        return;
    }
    const double t = now();
    // Anyone who knows the code can claim any id: a member still heard at its own address keeps
    // it. A phone that really moved is silent there and gets its id back after 30 s. No answer,
    // since the claimed address may be anybody's.
    if (existing && existing->ip != ip && !passed(existing->seenAt, t, kTakeoverSilence))
        return;

    const EcoRoomMember entry { join->id, ip, port, join->name, join->role, t };
    EcoRoom::Welcome welcome { room->code, m_selfId, 0, 0 };
    Task report;
    std::vector<EcoRoomMember> replaced; // other ids dropped for the joiner's address
    bool rejoin = false;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader() || m_state->code != room->code)
            return;
        rejoin = isRejoinLocked(entry.id, ip, t);
        // The joiner's old entry goes, and so does any other id at its address (a device that
        // came back under a new id) except this device's own: a join from our own address must
        // not take the leader out of its room.
        std::erase_if(m_state->members, [&](const EcoRoomMember& member) {
            if (member.id == entry.id)
                return true;
            if (member.ip != entry.ip || member.id == m_selfId)
                return false;
            replaced.push_back(member);
            return true;
        });
        for (const EcoRoomMember& member : replaced)
            noteDepartureLocked(member, t);
        m_departures.erase(entry.id);
        m_state->members.push_back(entry);
        welcome.count = static_cast<int64_t>(m_state->members.size());
        welcome.digest = EcoRoom::rosterDigest(idsOf(m_state->members));
        report = stateReportLocked();
    }
    notifyState(report);
    // The other members drop a replaced id as they would a kicked one.
    for (const EcoRoomMember& member : replaced) {
        emitEvent(EcoRoomEvent::memberLeft(member.id));
        sendRemoval(member);
    }
    if (!existing)
        emitEvent(EcoRoomEvent::memberJoined(entry.id, entry.name));
    if (const auto text = EcoRoom::encodeWelcome(welcome))
        sendTwice(ControlType::roomWelcome, { ip, port }, *text);
    // The others hear of the change before the joiner's stream takes its snapshot, which then
    // holds it already.
    if (!existing || existing->name != entry.name || existing->role != entry.role)
        sendUpsert(entry);
    startRosterStream(entry, rejoin);

    std::vector<std::string> chunks;
    {
        MutexLock lock(m_lock);
        if (!m_state)
            return;
        chunks = EcoRoom::encodeQueueChunks(m_queueVer, m_state->queue);
    }
    // The joiner always gets the queue, empty or not.
    sendChunksTo(ControlType::roomQueueChunk, chunks, { ip, port });
}

// A phone whose app restarted, or that left or was kicked a moment ago, comes back from where it
// was heard and has nothing of the roster: it draws one at once. A new id, or one heard from
// elsewhere, waits out the address's spacing.
bool EcoRoomManager::isRejoinLocked(const std::string& id, const std::string& ip, double t)
{
    if (const std::optional<EcoRoomMember> listed = m_state->memberWithId(id))
        return listed->ip == ip;
    const auto gone = m_departures.find(id);
    return gone != m_departures.end() && gone->second.ip == ip && !passed(gone->second.at, t, kStreamSpacing);
}

// Kept as long as the spacing it lifts, and pruned as each comes, so the table holds no more than
// the removals of the last 30 s.
void EcoRoomManager::noteDepartureLocked(const EcoRoomMember& member, double t)
{
    std::erase_if(m_departures, [&](const auto& entry) { return passed(entry.second.at, t, kStreamSpacing); });
    m_departures[member.id] = { member.ip, t };
}

void EcoRoomManager::handleWelcome(const std::string& ip, uint16_t port, std::string_view text)
{
    const std::optional<EcoRoom::Welcome> welcome = EcoRoom::parseWelcome(text);
    if (!welcome)
        return;
    Task report;
    {
        MutexLock lock(m_lock);
        if (!m_pendingJoin) {
            lock.unlock();
            handleHeartbeat(ip, *welcome);
            return;
        }
        // A welcome naming this device as leader would swap our own entry for a foreign one.
        if (welcome->code != m_pendingJoin->code || (m_pendingJoin->ip != "*" && m_pendingJoin->ip != ip)
            || !m_state || m_state->joined || welcome->leaderId == m_selfId)
            return;
        const double t = now();
        m_pendingJoin.reset();
        m_joinedAt = t;
        m_state->leaderId = welcome->leaderId;
        m_state->joined = true;
        std::erase_if(m_state->members, [&](const EcoRoomMember& member) { return member.id == welcome->leaderId; });
        // The leader's name and the rest of the roster follow as member records.
        m_state->members.push_back({ welcome->leaderId, ip, port, "", 'c', t });
        report = stateReportLocked();
    }
    notifyState(report);
    emitEvent(EcoRoomEvent::joined(welcome->code));
}

void EcoRoomManager::handleHeartbeat(const std::string& ip, const EcoRoom::Welcome& welcome)
{
    EcoRoom::Join rejoin;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->joined || m_state->isLeader() || welcome.code != m_state->code)
            return;
        const std::optional<EcoRoomMember> leader = m_state->leader();
        if (!leader || leader->ip != ip || leader->id != welcome.leaderId)
            return;
        if (welcome.count == static_cast<int64_t>(m_state->members.size())
            && welcome.digest == EcoRoom::rosterDigest(idsOf(m_state->members)))
            return;
        const double t = now();
        // A drifted roster asks for a resync, but not while one is likely on its way.
        if (t - m_lastResyncAt < kResyncSpacing || t - m_joinedAt < kResyncAfterJoin
            || (!m_memberChunks.empty() && t - m_memberChunkAt < kAssemblyGap))
            return;
        m_lastResyncAt = t;
        rejoin = EcoRoom::Join { m_state->code, m_selfId, "", m_joinRole };
    }
    rejoin.name = m_hooks.selfName();
    const std::optional<std::string> text = rejoin.encode();
    if (!text)
        return;
    // Spread so that members noticing the same drift do not all ask at once.
    const double delay = static_cast<double>(m_hooks.randomBits() % kResyncJitterMs) / 1000.0;
    after(delay, [text = *text](EcoRoomManager& self) { self.resendJoin(text); });
}

void EcoRoomManager::resendJoin(const std::string& text)
{
    const std::optional<EcoRoomState> room = copyState();
    if (!room || !room->joined || room->isLeader())
        return;
    if (const auto leader = room->leader())
        sendNow(ControlType::roomJoin, { leader->ip, leader->port }, text);
}

void EcoRoomManager::handleLeave(const std::string& ip, std::string_view text)
{
    const std::optional<EcoRoom::Leave> leave = EcoRoom::parseLeave(text);
    if (!leave)
        return;
    const std::optional<EcoRoomState> room = copyState();
    if (!room || leave->code != room->code)
        return;

    if (leave->kick) {
        Task report;
        std::optional<EcoRoomEvent> event;
        {
            MutexLock lock(m_lock);
            if (!m_state || m_state->code != room->code || m_state->isLeader())
                return; // the leader removes others; nobody removes the leader
            const std::optional<EcoRoomMember> leader = m_state->leader();
            const bool fromLeader = leader && leader->ip == ip;
            const bool refusal = !m_state->joined && m_pendingJoin && (m_pendingJoin->ip == ip || m_pendingJoin->ip == "*");
            if (!fromLeader && !refusal)
                return;
            event = m_state->joined ? EcoRoomEvent::kicked() : EcoRoomEvent::joinFailed("room_full");
            m_state.reset();
            m_pendingJoin.reset();
            report = stateReportLocked();
        }
        notifyState(report);
        emitEvent(*event);
        return;
    }

    if (!room->joined)
        return;
    const std::optional<EcoRoomMember> member = room->memberWithIp(ip);
    // Our own entry never leaves by a message: we leave through leave().
    if (!member || member->id != leave->id || member->id == m_selfId)
        return;
    removeMember(member->id);
    if (room->isLeader())
        sendRemoval(*member);
    else if (member->id == room->leaderId)
        electLeader();
}

} // namespace quillon
