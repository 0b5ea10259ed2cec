#include "eco/eco_room_manager.h"

#include "eco/eco_room_values.h"

#include <algorithm>

// The roster protocol: the leader streams the whole roster to joiners as numbered member
// records and sends single-member records for each change; members assemble the one and apply
// the other; the heartbeat lets members notice drift; the election replaces a lost leader.

namespace quillon {
namespace {

// A member checks the leader's messages by their source address, so the leader's entry keeps the
// address it was heard from: the leader may list itself under "0.0.0.0" (no address of its own
// known) or under another interface's, and taking that would shut the member off from it.
const std::string& heardIp(const EcoRoom::Member& record, const EcoRoomMember* known, const std::string& leaderId)
{
    return known && record.id == leaderId ? known->ip : record.ip;
}

} // namespace

void EcoRoomManager::handleMember(const std::string& ip, std::string_view text)
{
    const std::optional<EcoRoom::Member> record = EcoRoom::Member::parse(text);
    if (!record)
        return;
    Task report;
    {
        std::lock_guard lock(m_lock);
        if (!m_state || !m_state->joined || m_state->isLeader())
            return;
        const std::optional<EcoRoomMember> leader = m_state->leader();
        if (!leader || leader->ip != ip)
            return;
        const double t = now();
        if (record->index >= 1) {
            if (record->total != m_memberTotal || t - m_memberChunkAt > kAssemblyGap || m_memberChunks.empty()) {
                m_memberChunks.clear();
                m_memberTotal = record->total;
            }
            m_memberChunkAt = t;
            m_memberChunks[record->index] = *record;
            if (static_cast<int>(m_memberChunks.size()) != m_memberTotal || !adoptAssembledRosterLocked(t))
                return;
        } else {
            keepDeltaLocked(t, *record);
            m_state->members = applyMemberEntry(std::move(m_state->members), *record, t, m_state->leaderId);
        }
        report = stateReportLocked();
    }
    if (report)
        report();
}

bool EcoRoomManager::adoptAssembledRosterLocked(double t)
{
    std::map<std::string, const EcoRoomMember*> current;
    for (const EcoRoomMember& member : m_state->members)
        current[member.id] = &member; // where an id stands twice, the later entry counts
    std::vector<EcoRoomMember> roster;
    roster.reserve(m_memberChunks.size());
    for (const auto& [index, record] : m_memberChunks) {
        const auto old = current.find(record.id);
        const EcoRoomMember* known = old == current.end() ? nullptr : old->second;
        roster.push_back({ record.id, heardIp(record, known, m_state->leaderId), known ? known->port : kPort,
                           !record.name.empty() ? record.name : known ? known->name : std::string(), record.role, t });
    }
    m_memberChunks.clear();
    // The records are a snapshot taken when the stream began (and a short roster comes twice),
    // so every recent single-member record goes on top again, in arrival order.
    while (!m_deltaLog.empty() && t - m_deltaLog.front().first > kDeltaReplayWindow)
        m_deltaLog.pop_front();
    for (const auto& [at, delta] : m_deltaLog)
        roster = applyMemberEntry(std::move(roster), delta, t, m_state->leaderId);
    const bool listsSelf = std::any_of(roster.begin(), roster.end(),
                                       [&](const EcoRoomMember& member) { return member.id == m_selfId; });
    if (!listsSelf)
        return false;
    m_state->members = std::move(roster);
    return true;
}

void EcoRoomManager::keepDeltaLocked(double t, const EcoRoom::Member& record)
{
    while (!m_deltaLog.empty() && t - m_deltaLog.front().first > kDeltaReplayWindow)
        m_deltaLog.pop_front();
    m_deltaLog.emplace_back(t, record);
    if (m_deltaLog.size() > kMaxDeltaLog)
        m_deltaLog.pop_front();
}

std::vector<EcoRoomMember> EcoRoomManager::applyMemberEntry(std::vector<EcoRoomMember> members,
                                                            const EcoRoom::Member& record, double t,
                                                            const std::string& leaderId) const
{
    if (record.role == EcoRoom::kRemovedRole) {
        // A member never removes itself or the leader from its own roster.
        if (record.id != m_selfId && record.id != leaderId)
            std::erase_if(members, [&](const EcoRoomMember& member) { return member.id == record.id; });
        return members;
    }
    const auto existing = std::find_if(members.begin(), members.end(),
                                       [&](const EcoRoomMember& member) { return member.id == record.id; });
    EcoRoomMember entry { record.id, record.ip, kPort, record.name, record.role, t };
    if (existing == members.end()) {
        members.push_back(std::move(entry));
        return members;
    }
    entry.ip = heardIp(record, &*existing, leaderId);
    entry.port = existing->port;
    if (entry.name.empty())
        entry.name = existing->name;
    for (EcoRoomMember& member : members) {
        if (member.id == record.id)
            member = entry;
    }
    return members;
}

void EcoRoomManager::sendMemberChange(const EcoRoomMember& member, bool removal)
{
    const std::optional<EcoRoomState> room = copyState();
    if (!room || !room->isLeader())
        return;
    const int count = static_cast<int>(room->members.size());
    const EcoRoom::Member record { 0, removal ? std::max(count, 1) : count, member.id, member.ip,
                                   removal ? EcoRoom::kRemovedRole : member.role, member.name };
    if (const auto text = record.encode())
        fanout(ControlType::roomMember, othersOf(*room, member.id), *text);
}

void EcoRoomManager::startRosterStream(const EcoRoomMember& member)
{
    {
        std::lock_guard lock(m_lock);
        if (!m_state || !m_state->isLeader() || !m_rosterBusy.insert(member.id).second)
            return;
        m_rosterQueue.push_back(member);
    }
    pumpRosterStreams();
}

void EcoRoomManager::pumpRosterStreams()
{
    for (;;) {
        EcoRoomMember next;
        {
            std::lock_guard lock(m_lock);
            if (m_rosterStreams >= kMaxRosterStreams || m_rosterQueue.empty())
                return;
            next = std::move(m_rosterQueue.front());
            m_rosterQueue.pop_front();
            ++m_rosterStreams;
        }
        streamRoster(next);
    }
}

void EcoRoomManager::streamRoster(const EcoRoomMember& member)
{
    const std::optional<EcoRoomState> room = copyState();
    const bool listed = room && std::any_of(room->members.begin(), room->members.end(),
                                            [&](const EcoRoomMember& entry) { return entry.id == member.id; });
    if (!room || !room->isLeader() || !listed) {
        rosterStreamDone(member.id);
        return;
    }
    std::vector<std::string> texts;
    const int total = static_cast<int>(room->members.size());
    for (int p = 0; p < total; ++p) {
        const EcoRoomMember& entry = room->members[static_cast<size_t>(p)];
        if (auto text = EcoRoom::Member { p + 1, total, entry.id, entry.ip, entry.role, entry.name }.encode())
            texts.push_back(std::move(*text));
    }
    const Address to { member.ip, member.port };
    const double k = static_cast<double>(texts.size());
    const bool twice = texts.size() <= kMaxTwoPassRecords;
    for (size_t j = 0; j < texts.size(); ++j) {
        const double offset = static_cast<double>(j) * kRecordSpacing;
        sendLater(offset, ControlType::roomMember, to, texts[j]);
        if (twice)
            sendLater(k * kRecordSpacing + kRepeatDelay + offset, ControlType::roomMember, to, texts[j]);
    }
    const double duration = k * kRecordSpacing * (twice ? 2.0 : 1.0) + kRepeatDelay;
    after(duration, [id = member.id](EcoRoomManager& self) { self.rosterStreamDone(id); });
}

void EcoRoomManager::rosterStreamDone(const std::string& id)
{
    {
        std::lock_guard lock(m_lock);
        --m_rosterStreams;
        m_rosterBusy.erase(id);
    }
    pumpRosterStreams();
}

void EcoRoomManager::heartbeat()
{
    const std::optional<EcoRoomState> room = copyState();
    if (!room || !room->isLeader())
        return;
    {
        std::lock_guard lock(m_lock);
        m_lastBroadcast = now();
    }
    const std::vector<Address> others = othersOf(*room);
    if (others.empty())
        return;
    std::vector<std::string_view> ids;
    for (const EcoRoomMember& member : room->members)
        ids.push_back(member.id);
    const std::optional<std::string> text = EcoRoom::encodeWelcome(
        { room->code, m_selfId, static_cast<int64_t>(room->members.size()), EcoRoom::rosterDigest(std::move(ids)) });
    if (!text)
        return;
    // One heartbeat reaches every member within about 5 s, however large the room.
    const double step = std::clamp(kHeartbeatSpread / static_cast<double>(others.size()), 0.001, 0.1);
    for (size_t i = 0; i < others.size(); ++i)
        sendLater(static_cast<double>(i) * step, ControlType::roomWelcome, others[i], *text);
    // Large rooms get their queue once per pass, so the heartbeat carries it again.
    if (others.size() > kMaxTwoPassRecipients && !room->queue.empty()) {
        {
            std::lock_guard lock(m_lock);
            m_lastQueueBroadcast = kDistantPast;
        }
        scheduleQueueBroadcast();
    }
}

void EcoRoomManager::electLeader()
{
    std::string chosen;
    Task report;
    {
        std::lock_guard lock(m_lock);
        if (!m_state || m_state->members.empty())
            return;
        chosen = std::min_element(m_state->members.begin(), m_state->members.end(),
                                  [](const EcoRoomMember& a, const EcoRoomMember& b) { return a.id < b.id; })
                     ->id;
        m_state->leaderId = chosen;
        // Our chunks must outrank the version the members took from the old leader.
        if (chosen == m_selfId)
            ++m_queueVer;
        report = stateReportLocked();
    }
    if (report)
        report();
    emitEvent(EcoRoomEvent::leaderChanged(chosen));
    if (chosen == m_selfId) {
        heartbeat();
        scheduleQueueBroadcast();
    }
}

} // namespace quillon
