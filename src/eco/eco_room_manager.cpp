/*
 * Runs this device's membership of one party room. The state is copied or changed under m_lock,
 * and a state report is captured together with the change and run after the lock is released.
 * Datagrams pass through sendNow(), which claims a time slot for the receiving host and sends at
 * once or after the wait; repeats and staggered fan-outs build on it. create() and join() need a
 * manager that holds no room, leave() schedules the farewells before reset() clears the room, and
 * handle() passes arriving messages to their handlers.
 */
#include "eco/eco_room_manager.h"

#include "eco/eco_room_join.h"
#include "eco/eco_room_leave.h"
#include "eco/eco_room_values.h"
#include "platform/mutex_lock.h"
#include "wire/eco_base36.h"
#include "wire/phone_port.h"

#include <algorithm>
#include <cmath>

// Membership operations started here (create, join, leave, kick), the sending schedules and the
// callback plumbing. The handlers of arriving messages, the roster protocol and the queue with
// the tick live in eco_room_manager_*.cpp.

namespace quillon {

EcoRoomManager::EcoRoomManager(Token, std::string selfId, Hooks hooks, const Clock& clock)
    : m_selfId(std::move(selfId))
    , m_hooks(std::move(hooks))
    , m_clock(clock)
{
}

// Shared ownership is required: after() keeps only a weak reference, so an instance held outside a
// shared_ptr would drop its delayed actions.
std::shared_ptr<EcoRoomManager> EcoRoomManager::make(std::string selfId, Hooks hooks, const Clock& clock)
{
    return std::make_shared<EcoRoomManager>(Token {}, std::move(selfId), std::move(hooks), clock);
}

std::optional<EcoRoomState> EcoRoomManager::state() const
{
    return copyState();
}

std::optional<EcoNearbyParty> EcoRoomManager::nearby() const
{
    MutexLock lock(m_lock);
    return m_nearby;
}

// A join still waiting for its answer counts as a room, because join() sets m_state straight away.
bool EcoRoomManager::idle() const
{
    MutexLock lock(m_lock);
    return !m_state && !m_nearby;
}

// Callbacks and snapshot are exchanged under one lock, so no change can fall between the returned
// state and the first report to the new observer.
std::optional<EcoRoomState> EcoRoomManager::observe(StateCallback onState, EventCallback onEvent)
{
    MutexLock lock(m_lock);
    m_onState = std::move(onState);
    m_onEvent = std::move(onEvent);
    return m_state;
}

void EcoRoomManager::setOnNearby(NearbyCallback onNearby)
{
    MutexLock lock(m_lock);
    m_onNearby = std::move(onNearby);
}

// Uptime rather than wall time, so setting the system clock does not shift deadlines and send
// slots.
double EcoRoomManager::now() const
{
    return seconds(m_clock.uptimeUs());
}

// A pending action does not keep the manager alive; if the manager is gone when the delay ends,
// the action is dropped. A delay of 0.06 s becomes 60000 microseconds.
void EcoRoomManager::after(double seconds, Action action)
{
    const auto delay = std::chrono::microseconds(std::llround(seconds * 1e6));
    m_hooks.later(delay, [weak = weak_from_this(), action = std::move(action)] {
        if (const auto self = weak.lock())
            action(*self);
    });
}

// The send slot is claimed when the delay ends, not when the datagram is scheduled.
void EcoRoomManager::sendLater(double seconds, ControlType kind, const Address& to, const std::string& text)
{
    after(seconds, [kind, to, text](EcoRoomManager& self) { self.sendNow(kind, to, text); });
}

void EcoRoomManager::sendNow(ControlType kind, const Address& to, const std::string& text)
{
    double wait = 0;
    {
        MutexLock lock(m_lock);
        // Read under the lock, so that slots are claimed in the order of their times.
        const double t = now();
        wait = sendSlotLocked(to.host, t) - t;
    }
    if (wait <= 0) {
        m_hooks.send(kind, to.host, to.port, text);
        return;
    }
    // Calls the hook directly because the slot is already claimed; another sendNow() would claim a
    // second one for the same datagram.
    after(wait, [kind, to, text](EcoRoomManager& self) { self.m_hooks.send(kind, to.host, to.port, text); });
}

// A receiver takes 50 room datagrams a second from one sender and drops the rest, so a burst
// to one address (a join storm's member records on top of a roster stream) waits for room
// instead, in order. Whatever a claimed address draws also reaches it at this rate at most.
double EcoRoomManager::sendSlotLocked(const std::string& host, double t)
{
    // At most once a second, forgets hosts whose latest slot is a full second old, since such
    // slots can no longer delay anything. back() has an element because a slot is pushed below for
    // each host entry created here.
    if (t >= m_nextSlotSweep) {
        std::erase_if(m_sendSlots, [&](const auto& entry) { return entry.second.back() + 1 <= t; });
        m_nextSlotSweep = t + 1;
    }
    std::deque<double>& slots = m_sendSlots[host];
    // Never earlier than the last slot given out, so a new datagram does not overtake one that is
    // still waiting.
    double slot = slots.empty() ? t : std::max(t, slots.back());
    // The slot kMaxSendsPerSecond places back must be a second old. If that many were all claimed
    // at 10.0, the next one gets 11.0.
    if (slots.size() >= kMaxSendsPerSecond)
        slot = std::max(slot, slots[slots.size() - kMaxSendsPerSecond] + 1);
    slots.push_back(slot);
    if (slots.size() > kMaxSendsPerSecond)
        slots.pop_front();
    return slot;
}

void EcoRoomManager::sendTwice(ControlType kind, const Address& to, const std::string& text)
{
    sendNow(kind, to, text);
    sendLater(kRepeatDelay, kind, to, text);
}

void EcoRoomManager::sendStaggered(ControlType kind, const std::vector<Address>& recipients, const std::string& text,
                                   double base)
{
    // Integer division gives the first kStaggerGroup recipients no delay beyond the base, the next
    // group one step more, and so on.
    for (size_t i = 0; i < recipients.size(); ++i)
        sendLater(static_cast<double>(i / kStaggerGroup) * kStaggerStep + base, kind, recipients[i], text);
}

void EcoRoomManager::fanout(ControlType kind, const std::vector<Address>& recipients, const std::string& text)
{
    if (recipients.empty())
        return;
    sendStaggered(kind, recipients, text, 0);
    // Small rooms get a second copy after the first pass; large ones would double the burst.
    const size_t n = recipients.size();
    // The offset starts the second pass at least one step plus kRepeatDelay after the last group
    // of the first.
    if (n <= kMaxTwoPassRecipients)
        sendStaggered(kind, recipients, text, static_cast<double>(n / kStaggerGroup + 1) * kStaggerStep + kRepeatDelay);
}

std::vector<EcoRoomManager::Address> EcoRoomManager::othersOf(const EcoRoomState& room, std::string_view except) const
{
    std::vector<Address> others;
    others.reserve(room.members.size());
    for (const EcoRoomMember& member : room.members) {
        if (member.id != m_selfId && member.id != except)
            others.push_back({ member.ip, member.port });
    }
    return others;
}

std::optional<EcoRoomState> EcoRoomManager::copyState() const
{
    MutexLock lock(m_lock);
    return m_state;
}

void EcoRoomManager::notifyState(const Task& stateReport)
{
    if (stateReport)
        stateReport();
}

// Call with m_lock held and run the result after releasing it. It owns copies of callback and
// room, so later changes do not alter it; without an observer it is empty, which notifyState()
// accepts.
Task EcoRoomManager::stateReportLocked() const
{
    if (!m_onState)
        return {};
    return [onState = m_onState, room = m_state] { onState(room); };
}

void EcoRoomManager::emitEvent(const EcoRoomEvent& event)
{
    EventCallback onEvent;
    {
        MutexLock lock(m_lock);
        // The copy keeps the callback alive if observe() replaces it during the call.
        onEvent = m_onEvent;
    }
    if (onEvent)
        onEvent(event);
}

std::optional<EcoRoomState> EcoRoomManager::create()
{
    if (!m_hooks.enabled())
        return std::nullopt;
    EcoRoomState room;
    Task report;
    {
        MutexLock lock(m_lock);
        // Testing and setting m_state under the same lock lets only one of two simultaneous calls
        // create a room. A pending join also blocks it.
        if (m_state)
            return std::nullopt;
        const double t = now();
        EcoRoomMember own { m_selfId, m_hooks.selfIp().value_or("0.0.0.0"), kPhonePort, m_hooks.selfName(), 'c', t };
        m_queueVer = 0;
        m_joinedAt = t;
        m_lastBroadcast = t;
        m_lastAnnounce = kDistantPast; // the first tick announces the room
        m_nearby.reset();
        room = EcoRoomState { EcoRoom::makeCode(m_hooks.randomBits()), m_selfId, { std::move(own) }, {}, m_selfId, true };
        m_state = room;
        report = stateReportLocked();
    }
    notifyState(report);
    m_hooks.began();
    emitEvent(EcoRoomEvent::created(room.code));
    return room;
}

// True means only that the request is under way: the room is held as not yet joined, with no
// leader, and the outcome comes later.
bool EcoRoomManager::join(std::string_view typedCode, const std::vector<Address>& candidates, char role)
{
    const auto fail = [this](const char* reason) {
        emitEvent(EcoRoomEvent::joinFailed(reason));
        return false;
    };
    if (!m_hooks.enabled())
        return fail("disabled");
    const std::optional<std::string> code = EcoRoom::normalizeCode(typedCode);
    // Being in a room already, or still joining one, is reported as "bad_code" as well.
    if (!code || copyState())
        return fail("bad_code");
    // Encoded before any state changes, so a role other than r, c or d fails without leaving a
    // pending join behind.
    const std::optional<std::string> text = EcoRoom::Join { *code, m_selfId, m_hooks.selfName(), role }.encode();
    if (!text)
        return fail("bad_code");
    if (candidates.empty())
        return fail("not_found");

    Task report;
    {
        MutexLock lock(m_lock);
        if (m_state) // created or joined on another thread meanwhile
            return fail("bad_code");
        const double t = now();
        m_pendingJoin = PendingJoin { *code, candidates.size() == 1 ? candidates.front().host : "*" };
        m_joinRole = role;
        m_joinDeadline = t + kJoinTimeout;
        // A new room starts a new queue history: a version kept from an earlier room would make
        // this one's queue look old until its versions caught up.
        m_queueVer = 0;
        m_queueChunkVer = -1;
        m_queueChunkTotal = 0;
        EcoRoomMember own { m_selfId, m_hooks.selfIp().value_or("0.0.0.0"), kPhonePort, m_hooks.selfName(), role, t };
        m_state = EcoRoomState { *code, "", { std::move(own) }, {}, m_selfId, false };
        report = stateReportLocked();
    }
    notifyState(report);
    m_hooks.began();
    // Candidates beyond the limit are not asked. The requests go out only now, when the pending
    // join is in place for a quick answer.
    const size_t asked = std::min(candidates.size(), kMaxJoinCandidates);
    for (size_t i = 0; i < asked; ++i)
        sendTwice(ControlType::roomJoin, candidates[i], *text);
    return true;
}

// A join that was never answered ends without a farewell. Delayed farewells carry their own
// address and text, so clearing the room does not stop them.
void EcoRoomManager::leave()
{
    const std::optional<EcoRoomState> room = copyState();
    if (!room)
        return;
    if (room->joined) {
        if (const auto text = EcoRoom::encodeLeave({ room->code, m_selfId, false }))
            fanout(ControlType::roomLeave, othersOf(*room), *text);
    }
    reset(*room);
}

void EcoRoomManager::reset(const EcoRoomState& old)
{
    Task report;
    std::optional<EcoRoomEvent> left;
    {
        MutexLock lock(m_lock);
        // The room may have ended, or another begun, since `old` was copied: leave that alone.
        if (!m_state || m_state->code != old.code)
            return;
        if (m_state->joined) {
            // Whole seconds, rounded down and not below 0: joined at 12.0 and left at 75.9 gives
            // 63. It is worked out before the state is cleared, and a pending join gets no such
            // event.
            const auto seconds = static_cast<int64_t>(std::max(0.0, std::trunc(now() - m_joinedAt)));
            left = EcoRoomEvent::left(seconds, static_cast<int64_t>(m_state->members.size()));
        }
        m_state.reset();
        m_pendingJoin.reset();
        m_memberChunks.clear();
        m_queueChunks.clear();
        m_deltaLog.clear();
        m_rosterQueue.clear();
        m_rosterBusy.clear();
        m_streamChanges.clear();
        m_lastStreamAt.clear();
        m_departures.clear();
        m_queueVer = 0;
        m_queueChunkVer = -1;
        m_queueChunkTotal = 0;
        report = stateReportLocked();
    }
    notifyState(report);
    if (left)
        emitEvent(*left);
}

// Only the leader can kick, and not itself. The member is copied first because its address is
// still needed after removeMember() has erased the entry.
void EcoRoomManager::kick(const std::string& id)
{
    const std::optional<EcoRoomState> room = copyState();
    if (!room || !room->isLeader() || id == m_selfId)
        return;
    const std::optional<EcoRoomMember> member = room->memberWithId(id);
    if (!member)
        return;
    if (const auto text = EcoRoom::encodeLeave({ room->code, m_selfId, true }))
        sendKick(id, { member->ip, member->port }, *text);
    removeMember(id);
    sendRemoval(*member);
}

// A phone that joins again within 0.06 s of its kick is welcomed before the repeat arrives,
// which would then put it out of the room that still lists it.
void EcoRoomManager::sendKick(const std::string& id, const Address& to, const std::string& text)
{
    sendNow(ControlType::roomLeave, to, text);
    after(kRepeatDelay, [id, to, text](EcoRoomManager& self) {
        {
            // The roster is looked up when the repeat is due, so the member must have been removed
            // by then or the repeat is withheld.
            MutexLock lock(self.m_lock);
            if (self.m_state && self.m_state->memberWithId(id))
                return;
        }
        self.sendNow(ControlType::roomLeave, to, text);
    });
}

void EcoRoomManager::removeMember(const std::string& id)
{
    Task report;
    {
        MutexLock lock(m_lock);
        if (!m_state)
            return;
        // Looked up again under the lock, so of two removals of one member only the first reports
        // it. This is a copy, which stays usable after the erase.
        const std::optional<EcoRoomMember> member = m_state->memberWithId(id);
        if (!member)
            return;
        std::erase_if(m_state->members, [&](const EcoRoomMember& entry) { return entry.id == id; });
        noteDepartureLocked(*member, now());
        report = stateReportLocked();
    }
    notifyState(report);
    emitEvent(EcoRoomEvent::memberLeft(id));
}

// Keep this list equal to the cases of handle(), which silently ignores a type it does not know.
bool EcoRoomManager::isRoomType(ControlType type)
{
    switch (type) {
    case ControlType::roomJoin:
    case ControlType::roomWelcome:
    case ControlType::roomMember:
    case ControlType::roomLeave:
    case ControlType::roomAnnounce:
    case ControlType::roomQueueRequest:
    case ControlType::roomQueueChunk:
        return true;
    default:
        return false;
    }
}

void EcoRoomManager::handle(ControlType type, const std::string& ip, uint16_t port, std::string_view text)
{
    switch (type) {
    case ControlType::roomJoin:
        return handleJoin(ip, port, text);
    case ControlType::roomWelcome:
        return handleWelcome(ip, port, text);
    case ControlType::roomMember:
        return handleMember(ip, text);
    case ControlType::roomLeave:
        return handleLeave(ip, text);
    case ControlType::roomAnnounce:
        return handleAnnounce(ip, port, text);
    case ControlType::roomQueueRequest:
        return handleQueueRequest(ip, text);
    case ControlType::roomQueueChunk:
        return handleQueueChunk(ip, text);
    default:
        return;
    }
}

} // namespace quillon
