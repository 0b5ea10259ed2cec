/*
 * Turns queue edits and timer ticks into room state that the other devices follow. An edit made on
 * any device ends in the leader's one queue, which raises a version number and goes out as
 * numbered chunks; a member gathers the chunks and replaces its own queue only once a set is
 * complete. The tick expires joins, nearby rooms and silent members, and paces the leader's
 * heartbeat and announcements. Throughout, state is changed and a report captured under the lock,
 * then callbacks and sends follow after its release, so a condition checked earlier is checked
 * again whenever the lock is retaken.
 */
#include "eco/eco_room_manager.h"

#include "eco/eco_room_announce.h"
#include "eco/eco_room_queue.h"
#include "platform/mutex_lock.h"

#include <algorithm>

// The shared queue (requests, coalesced broadcasts, assembly at the members), announcements and
// the nearby room, and the periodic tick.

namespace quillon {

// The request goes out twice against loss. The leader tolerates the second copy: a repeated 'a'
// finds the item queued, a repeated removal finds it gone, and a repeated 'n' puts it at the front
// again.
void EcoRoomManager::requestQueueOp(const std::string& owner, const std::string& songId, char op)
{
    const std::optional<EcoRoomState> room = copyState();
    if (!room || !room->joined || !m_hooks.enabled())
        return;
    if (room->isLeader()) {
        applyQueueOp(owner, songId, op);
        return;
    }
    const std::optional<EcoRoomMember> leader = room->leader();
    if (!leader)
        return;
    // The request changes nothing here: the leader's next broadcast does.
    if (const auto text = EcoRoom::encodeQueueOp({ owner, songId, op }))
        sendTwice(ControlType::roomQueueRequest, { leader->ip, leader->port }, *text);
}

// Any op other than 'a' and 'n' removes. An edit with no effect returns before the version rises,
// so it causes neither a report nor a broadcast.
void EcoRoomManager::applyQueueOp(const std::string& owner, const std::string& songId, char op)
{
    // Only items that every member can read back enter the queue.
    if (!EcoRoom::encodeQueueOp({ owner, songId, op }))
        return;
    const EcoRoom::QueueItem item { owner, songId };
    Task report;
    size_t length = 0;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader())
            return;
        std::vector<EcoRoom::QueueItem>& queue = m_state->queue;
        const bool queued = std::find(queue.begin(), queue.end(), item) != queue.end();
        if (op == 'a') {
            if (queued)
                return;
            if (queue.size() >= kMaxQueue) {
                // emitEvent must run without the lock, so it is released before this early exit.
                lock.unlock();
                emitEvent(EcoRoomEvent::queueFull());
                return;
            }
            queue.push_back(item);
        } else if (op == 'n') {
            // Play next moves or inserts at the front, also past the limit of adds.
            std::erase(queue, item);
            // With 100 other songs queued this makes 101. An add is then refused until two songs
            // are gone, since it needs fewer than 100.
            queue.insert(queue.begin(), item);
        } else {
            if (!queued)
                return;
            std::erase(queue, item);
        }
        // Members refuse chunks below the version they hold, so each applied change must raise it.
        ++m_queueVer;
        length = queue.size();
        report = stateReportLocked();
    }
    notifyState(report);
    emitEvent(EcoRoomEvent::queueChanged(std::string(1, op), static_cast<int64_t>(length)));
    scheduleQueueBroadcast();
}

// Only an address listed in the roster may edit the queue. The room here is a copy, so
// applyQueueOp checks leadership again under the lock.
void EcoRoomManager::handleQueueRequest(const std::string& ip, std::string_view text)
{
    const std::optional<EcoRoomState> room = copyState();
    if (!room || !room->isLeader() || !room->memberWithIp(ip))
        return;
    if (const auto request = EcoRoom::parseQueueOp(text))
        applyQueueOp(request->owner, request->songId, request->op);
}

void EcoRoomManager::scheduleQueueBroadcast()
{
    double wait = 0;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader() || m_queueBroadcastPending)
            return; // a scheduled broadcast sends the queue as it is when it runs
        // Despite its name, m_lastQueueBroadcast holds the moment when the next broadcast may
        // start, normally in the future just after one. Its initial distant past gives a wait of
        // 0, so the first change goes out at once.
        wait = std::max(0.0, m_lastQueueBroadcast - now());
        m_queueBroadcastPending = wait > 0;
    }
    if (wait <= 0) {
        broadcastQueue();
        return;
    }
    after(wait, [](EcoRoomManager& self) {
        {
            MutexLock lock(self.m_lock);
            // Cleared before the queue is copied: a change arriving after the copy then schedules
            // its own broadcast. Cleared afterwards, that change could be taken for covered and
            // never be sent.
            self.m_queueBroadcastPending = false;
        }
        self.broadcastQueue();
    });
}

void EcoRoomManager::broadcastQueue()
{
    std::vector<std::string> chunks;
    std::vector<Address> recipients;
    size_t passes = 0;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader())
            return;
        recipients = othersOf(*m_state);
        if (recipients.empty())
            return;
        chunks = EcoRoom::encodeQueueChunks(m_queueVer, m_state->queue);
        passes = recipients.size() <= kMaxTwoPassRecipients ? 2 : 1;
        // The time the whole broadcast takes: 10 chunks to 10 members need 2 * 10 * 0.035 + 0.06 =
        // 0.76 s. A single chunk needs only 0.13 s, so the minimum hold of 0.4 s applies.
        const double span = static_cast<double>(passes * chunks.size()) * kRecordSpacing + kRepeatDelay;
        // Changes until then collapse into one later broadcast.
        m_lastQueueBroadcast = now() + std::max(kMinQueueHold, span);
    }
    const double c = static_cast<double>(chunks.size());
    for (size_t pass = 0; pass < passes; ++pass) {
        // The second pass starts after the whole first one: with 10 chunks, at 0.41 s, while the
        // last first copy is due at 0.315 s.
        const double base = pass == 0 ? 0 : c * kRecordSpacing + kRepeatDelay;
        for (size_t p = 0; p < chunks.size(); ++p) {
            for (size_t i = 0; i < recipients.size(); ++i) {
                // The integer division puts recipients 0 to 7 at the same moment, 8 to 15 2 ms
                // later, and so on.
                const double delay = base + static_cast<double>(p) * kRecordSpacing
                    + static_cast<double>(i / kStaggerGroup) * kStaggerStep;
                sendLater(delay, ControlType::roomQueueChunk, recipients[i], chunks[p]);
            }
        }
    }
}

// Copies of neighbouring chunks interleave: chunk 0 is due at 0 and 0.06 s, chunk 1 at 0.035 and
// 0.095 s. The receiver files chunks by index, so this order does no harm.
void EcoRoomManager::sendChunksTo(ControlType kind, const std::vector<std::string>& texts, const Address& to)
{
    for (size_t j = 0; j < texts.size(); ++j) {
        const double offset = static_cast<double>(j) * kRecordSpacing;
        sendLater(offset, kind, to, texts[j]);
        sendLater(offset + kRepeatDelay, kind, to, texts[j]);
    }
}

// Accepts chunks only from the leader's address. An equal version passes as well as a newer one,
// so repeated copies and the queue sent after a rejoin are still assembled.
void EcoRoomManager::handleQueueChunk(const std::string& ip, std::string_view text)
{
    const std::optional<EcoRoom::QueueChunk> chunk = EcoRoom::parseQueueChunk(text);
    if (!chunk)
        return;
    Task report;
    size_t length = 0;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->joined || m_state->isLeader())
            return;
        const std::optional<EcoRoomMember> leader = m_state->leader();
        if (!leader || leader->ip != ip || chunk->ver < m_queueVer)
            return;
        // One assembly exists at a time; a different version or total discards what was gathered,
        // so chunks of two queues never mix.
        if (chunk->ver != m_queueChunkVer || chunk->total != m_queueChunkTotal) {
            m_queueChunks.clear();
            m_queueChunkVer = chunk->ver;
            m_queueChunkTotal = chunk->total;
        }
        // A repeated index overwrites its slot, so the size counts distinct chunks: of a total of
        // 3, arrivals 0, 2, 0, 1 complete at the fourth.
        m_queueChunks[chunk->index] = chunk->items;
        if (static_cast<int>(m_queueChunks.size()) != m_queueChunkTotal)
            return;
        std::vector<EcoRoom::QueueItem> queue;
        // The map iterates by index, which restores the queue's order whatever the order of
        // arrival.
        for (auto& [index, items] : m_queueChunks)
            queue.insert(queue.end(), items.begin(), items.end());
        m_queueChunks.clear();
        // Stored even when the contents prove equal, so that older chunks are refused from now on.
        // A second full set of the same version ends at the comparison below without a report.
        m_queueVer = chunk->ver;
        if (queue == m_state->queue)
            return;
        m_state->queue = std::move(queue);
        length = m_state->queue.size();
        report = stateReportLocked();
    }
    notifyState(report);
    emitEvent(EcoRoomEvent::queueChanged("sync", static_cast<int64_t>(length)));
}

// Targets already listed in the room are skipped. A full room, at 250 members, is still announced
// but as closed, which lets listeners drop it.
void EcoRoomManager::announce(const EcoRoomState& room)
{
    const auto own = std::find_if(room.members.begin(), room.members.end(),
                                  [&](const EcoRoomMember& member) { return member.id == m_selfId; });
    const EcoRoom::Announce announcement { room.code, m_selfId, static_cast<int64_t>(room.members.size()),
                                           room.members.size() < kMaxMembers,
                                           own != room.members.end() ? own->name : m_hooks.selfName() };
    const std::optional<std::string> text = announcement.encode();
    if (!text)
        return;
    for (const Address& target : m_hooks.announceTargets()) {
        if (!room.memberWithIp(target.host))
            sendNow(ControlType::roomAnnounce, target, *text);
    }
}

// The latest open announcement replaces whichever room was shown. A closed one clears the nearby
// room only when the codes match, so a full room cannot hide another that is open.
void EcoRoomManager::handleAnnounce(const std::string& ip, uint16_t port, std::string_view text)
{
    const std::optional<EcoRoom::Announce> announcement = EcoRoom::Announce::parse(text);
    if (!announcement || announcement->leader == m_selfId)
        return;
    std::optional<EcoNearbyParty> current;
    bool inRoom = false;
    {
        MutexLock lock(m_lock);
        inRoom = m_state.has_value();
        current = m_nearby;
    }
    if (inRoom)
        setNearby(std::nullopt);
    else if (announcement->open)
        setNearby(EcoNearbyParty { announcement->code, announcement->leader, announcement->count, announcement->name,
                                   ip, port, now() });
    else if (current && current->code == announcement->code)
        setNearby(std::nullopt);
}

void EcoRoomManager::setNearby(std::optional<EcoNearbyParty> value)
{
    NearbyCallback onNearby;
    {
        MutexLock lock(m_lock);
        if (m_nearby == value)
            return;
        m_nearby = value;
        // Copied under the lock, called after it, so the callback may use the engine and
        // setOnNearby may replace it meanwhile.
        onNearby = m_onNearby;
    }
    if (value)
        m_hooks.began();
    if (onNearby)
        onNearby(value);
}

// The time set here feeds the 120 s silence limit and the 30 s that handleJoin waits before an id
// may move to another address.
void EcoRoomManager::touch(const std::string& ip)
{
    MutexLock lock(m_lock);
    if (!m_state)
        return;
    const auto member = std::find_if(m_state->members.begin(), m_state->members.end(),
                                     [&](const EcoRoomMember& entry) { return entry.ip == ip; });
    if (member != m_state->members.end())
        member->seenAt = now();
}

void EcoRoomManager::tick(int64_t tickUs)
{
    if (!m_hooks.enabled()) {
        if (const auto room = copyState())
            reset(*room);
        setNearby(std::nullopt);
        return;
    }
    // The due time can lie slightly before a seenAt taken from the clock; the negative difference
    // simply counts as not expired.
    const double t = seconds(tickUs);
    bool inRoom = false;
    bool joined = false;
    bool leading = false;
    bool nearbyKnown = false;
    bool nearbyExpired = false;
    {
        MutexLock lock(m_lock);
        inRoom = m_state.has_value();
        joined = inRoom && m_state->joined;
        leading = inRoom && m_state->isLeader();
        nearbyKnown = m_nearby.has_value();
        nearbyExpired = nearbyKnown && t - m_nearby->seenAt > kNearbyLifetime;
    }
    // No nearby room while in or joining one.
    if (nearbyExpired || (inRoom && nearbyKnown))
        setNearby(std::nullopt);
    if (!inRoom)
        return;
    if (!joined) {
        Task report;
        {
            MutexLock lock(m_lock);
            // A welcome may have arrived since the first look; a room joined meanwhile must not be
            // reported as a timeout.
            if (!m_state || m_state->joined || t < m_joinDeadline)
                return;
            m_state.reset();
            m_pendingJoin.reset();
            report = stateReportLocked();
        }
        notifyState(report);
        emitEvent(EcoRoomEvent::joinFailed("timeout"));
        return;
    }
    if (leading)
        tickLeader(t);
    else
        tickMember(t);
}

void EcoRoomManager::tickLeader(double t)
{
    std::vector<EcoRoomMember> silent;
    bool heartbeatDue = false;
    {
        MutexLock lock(m_lock);
        if (!m_state)
            return;
        for (const EcoRoomMember& member : m_state->members) {
            // Our own entry is exempt, or the leader could remove itself. A member last heard at
            // 10 s stays at 130 s exactly and goes at the first tick after that.
            if (member.id != m_selfId && t - member.seenAt > kSilenceLimit)
                silent.push_back(member);
        }
        heartbeatDue = passed(m_lastBroadcast, t, kHeartbeatPeriod);
    }
    // Done outside the lock because both calls take it, and before the heartbeat so that silent
    // members are already gone from the roster.
    for (const EcoRoomMember& member : silent) {
        removeMember(member.id);
        sendRemoval(member);
    }
    if (heartbeatDue)
        heartbeat();
    std::optional<EcoRoomState> room;
    {
        MutexLock lock(m_lock);
        if (!m_state || !m_state->isLeader() || !passed(m_lastAnnounce, t, kAnnouncePeriod))
            return;
        // Set to the due time, not the current one, so a late tick does not push back later
        // announcements.
        m_lastAnnounce = t;
        room = m_state;
    }
    announce(*room);
}

void EcoRoomManager::tickMember(double t)
{
    std::string silentLeader;
    {
        MutexLock lock(m_lock);
        if (!m_state)
            return;
        const std::optional<EcoRoomMember> leader = m_state->leader();
        if (!leader || t - leader->seenAt <= kSilenceLimit)
            return;
        silentLeader = leader->id;
    }
    // The silent leader must leave the roster before the election, which chooses among the members
    // that remain.
    removeMember(silentLeader);
    electLeader();
}

} // namespace quillon
