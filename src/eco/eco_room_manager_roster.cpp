#include "eco/eco_room_manager.h"

#include "eco/eco_room_values.h"
#include "platform/mutex_lock.h"
#include "wire/phone_port.h"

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
        MutexLock lock(m_lock);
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
    notifyState(report);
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
        roster.push_back({ record.id, heardIp(record, known, m_state->leaderId), known ? known->port : kPhonePort,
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
    EcoRoomMember entry { record.id, record.ip, kPhonePort, record.name, record.role, t };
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
    std::optional<EcoRoomState> room;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader())
            return;
        room = m_state;
        // Streams under way show a snapshot taken before this change: each gets it again once
        // it ends.
        for (auto& [ip, changed] : m_streamChanges)
            changed[member.id] = member;
    }
    const int count = static_cast<int>(room->members.size());
    const EcoRoom::Member record { 0, removal ? std::max(count, 1) : count, member.id, member.ip,
                                   removal ? EcoRoom::kRemovedRole : member.role, member.name };
    if (const auto text = record.encode())
        fanout(ControlType::roomMember, othersOf(*room, member.id), *text);
}

void EcoRoomManager::startRosterStream(const EcoRoomMember& member, bool rejoin)
{
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader() || m_rosterBusy.contains(member.ip))
            return;
        // Anyone may claim any address in a join, so an address draws one stream per 30 s; a
        // member rejoining from where it was heard needs its roster now.
        const double t = now();
        std::erase_if(m_lastStreamAt, [&](const auto& entry) { return passed(entry.second, t, kStreamSpacing); });
        if (!rejoin && m_lastStreamAt.contains(member.ip))
            return;
        m_rosterBusy.insert(member.ip);
        m_rosterQueue.push_back(member.ip);
    }
    pumpRosterStreams();
}

void EcoRoomManager::pumpRosterStreams()
{
    for (;;) {
        std::string next;
        {
            MutexLock lock(m_lock);
            if (m_rosterStreams >= kMaxRosterStreams || m_rosterQueue.empty())
                return;
            next = std::move(m_rosterQueue.front());
            m_rosterQueue.pop_front();
            ++m_rosterStreams;
        }
        streamRoster(next);
    }
}

void EcoRoomManager::streamRoster(const std::string& ip)
{
    std::optional<EcoRoomState> room;
    std::optional<EcoRoomMember> member;
    {
        MutexLock lock(m_lock);
        // The stream goes to whoever is listed at the address now.
        if (m_state && m_state->isLeader())
            member = m_state->memberWithIp(ip);
        if (member) {
            room = m_state;
            m_streamChanges[ip].clear();
            m_lastStreamAt[ip] = now();
        }
    }
    if (!member) {
        rosterStreamDone(ip);
        return;
    }
    std::vector<std::string> texts;
    const int total = static_cast<int>(room->members.size());
    for (int p = 0; p < total; ++p) {
        const EcoRoomMember& entry = room->members[static_cast<size_t>(p)];
        if (auto text = EcoRoom::Member { p + 1, total, entry.id, entry.ip, entry.role, entry.name }.encode())
            texts.push_back(std::move(*text));
    }
    // Every roster goes twice, whatever its size: a phone keeps a partial roster only while
    // records keep coming, and fills the first pass's holes from the second.
    const Address to { member->ip, member->port };
    const double k = static_cast<double>(texts.size());
    for (size_t j = 0; j < texts.size(); ++j) {
        const double offset = static_cast<double>(j) * kRecordSpacing;
        sendLater(offset, ControlType::roomMember, to, texts[j]);
        sendLater(k * kRecordSpacing + kRepeatDelay + offset, ControlType::roomMember, to, texts[j]);
    }
    after(2 * k * kRecordSpacing + kRepeatDelay,
          [ip, id = member->id](EcoRoomManager& self) { self.sendStreamCatchUp(ip, id); });
}

// A phone assembles the stream from its snapshot and replays only the single records that came
// after its assembly began, so a change it heard earlier in the stream is reverted. Once the
// stream ends, every member changed since the snapshot goes to it again, twice, at the stream's
// pace; its slot stays taken until then.
void EcoRoomManager::sendStreamCatchUp(const std::string& ip, const std::string& id)
{
    std::vector<EcoRoomMember> changed;
    std::optional<EcoRoomMember> member;
    {
        MutexLock lock(m_lock);
        const auto found = m_streamChanges.find(ip);
        if (found != m_streamChanges.end()) {
            for (auto& [changedId, entry] : found->second)
                changed.push_back(std::move(entry));
            m_streamChanges.erase(found);
        }
        if (m_state && m_state->isLeader())
            member = m_state->memberWithIp(ip);
    }
    if (!member || member->id != id)
        return rosterStreamDone(ip);
    // A stream with holes in both passes leaves the phone's assembly open, and a phone asks for
    // a resync only once 15 s have passed since its last roster record: it hears from us then
    // rather than at the next heartbeat, up to 30 s on.
    after(kAssemblyGap + 1, [ip, id](EcoRoomManager& self) { self.checkStreamedMember(ip, id); });
    if (changed.empty())
        return rosterStreamDone(ip);
    const Address to { member->ip, member->port };
    const double c = static_cast<double>(changed.size());
    for (size_t j = 0; j < changed.size(); ++j) {
        const double offset = static_cast<double>(j) * kRecordSpacing;
        for (const double base : { 0.0, c * kRecordSpacing + kRepeatDelay })
            after(base + offset, [to, entry = changed[j]](EcoRoomManager& self) { self.sendCatchUpRecord(to, entry); });
    }
    after(2 * c * kRecordSpacing + kRepeatDelay, [ip](EcoRoomManager& self) { self.rosterStreamDone(ip); });
}

// Built when it goes, so that it carries the member as it is then, or its removal.
void EcoRoomManager::sendCatchUpRecord(const Address& to, const EcoRoomMember& changed)
{
    std::optional<EcoRoom::Member> record;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader())
            return;
        const int count = static_cast<int>(m_state->members.size());
        const auto current = std::find_if(m_state->members.begin(), m_state->members.end(),
                                          [&](const EcoRoomMember& entry) { return entry.id == changed.id; });
        if (current != m_state->members.end())
            record = EcoRoom::Member { 0, count, current->id, current->ip, current->role, current->name };
        else
            record = EcoRoom::Member { 0, std::max(count, 1), changed.id, changed.ip, EcoRoom::kRemovedRole, changed.name };
    }
    if (const auto text = record->encode())
        sendNow(ControlType::roomMember, to, *text);
}

void EcoRoomManager::checkStreamedMember(const std::string& ip, const std::string& id)
{
    std::optional<EcoRoomMember> member;
    std::optional<std::string> text;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader())
            return;
        member = m_state->memberWithIp(ip);
        if (!member || member->id != id)
            return;
        text = welcomeTextLocked();
    }
    if (text)
        sendNow(ControlType::roomWelcome, { member->ip, member->port }, *text);
}

void EcoRoomManager::rosterStreamDone(const std::string& ip)
{
    {
        MutexLock lock(m_lock);
        --m_rosterStreams;
        m_rosterBusy.erase(ip);
    }
    pumpRosterStreams();
}

std::optional<std::string> EcoRoomManager::welcomeTextLocked() const
{
    std::vector<std::string_view> ids;
    for (const EcoRoomMember& member : m_state->members)
        ids.push_back(member.id);
    return EcoRoom::encodeWelcome({ m_state->code, m_selfId, static_cast<int64_t>(m_state->members.size()),
                                    EcoRoom::rosterDigest(std::move(ids)) });
}

// One heartbeat reaches every member within about 5 s, however large the room.
double EcoRoomManager::heartbeatStep(size_t others)
{
    return others == 0 ? 0 : std::clamp(kHeartbeatSpread / static_cast<double>(others), 0.001, 0.1);
}

void EcoRoomManager::heartbeat()
{
    std::optional<EcoRoomState> room;
    std::optional<std::string> text;
    std::vector<Address> others;
    double step = 0;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader())
            return;
        m_lastBroadcast = now();
        room = m_state;
        text = welcomeTextLocked();
        others = othersOf(*room);
        step = heartbeatStep(others.size());
    }
    if (others.empty() || !text)
        return;
    for (size_t i = 0; i < others.size(); ++i)
        sendLater(static_cast<double>(i) * step, ControlType::roomWelcome, others[i], *text);
    // Large rooms get their queue once per pass, so the heartbeat carries it again.
    if (others.size() > kMaxTwoPassRecipients && !room->queue.empty()) {
        {
            MutexLock lock(m_lock);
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
        MutexLock lock(m_lock);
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
    notifyState(report);
    emitEvent(EcoRoomEvent::leaderChanged(chosen));
    if (chosen == m_selfId) {
        heartbeat();
        scheduleQueueBroadcast();
    }
}

} // namespace quillon
