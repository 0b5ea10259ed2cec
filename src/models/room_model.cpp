/*
 * Passes the views' requests to the attached engine and turns its reports into published state,
 * notices and usage events. A request never edits the mirrored room: attach sets it first and the
 * room callback replaces it afterwards, while the event callback ends in handle, which works on
 * the busy flag, the notice and tracking. The model must already be held by a std::shared_ptr when
 * attach runs, or weak_from_this is empty and the posted reports find no model.
 */
#include "models/room_model.h"

#include "eco/eco_room_join_link.h"
#include "eco/eco_room_values.h"
#include "eco/mac_eco.h"
#include "platform/executor.h"
#include "platform/weakly.h"
#include "wire/phone_port.h"

#include <algorithm>

namespace quillon {

RoomModel::RoomModel(Executor& main, const HostInfo& host, TrackFn track)
    : m_main(main)
    , m_host(host)
    , m_track(std::move(track))
{
}

RoomModel::~RoomModel()
{
    // The engine is shared and can outlive the model, and its callbacks hold a bare reference to
    // the main executor, which the weak pointer does not cover.
    if (m_manager)
        m_manager->observe({}, {});
}

void RoomModel::attach(std::shared_ptr<EcoRoomManager> engine)
{
    if (engine == m_manager)
        return;
    // The engine let go no longer reports here.
    if (m_manager)
        m_manager->observe({}, {});
    m_manager = std::move(engine);
    if (!m_manager) {
        m_state.reset();
        changed();
        return;
    }
    // Runs on the engine's thread: it copies the report and posts it, touching nothing of the
    // model until the main queue finds the model alive and still listening to this engine.
    const auto post = [&main = m_main, weak = weak_from_this(),
                       source = m_manager.get()](std::function<void(RoomModel&)> work) {
        // `source` is compared and never dereferenced, so a waiting report does not keep its
        // engine alive.
        main.post(weakly(weak, [source, work = std::move(work)](RoomModel& model) {
            if (model.m_manager.get() == source)
                work(model);
        }));
    };
    // observe also returns the room as it stands, so the views have it without waiting for a first
    // report.
    m_state = m_manager->observe(
        [post](const std::optional<EcoRoomState>& room) {
            post([room](RoomModel& model) {
                model.m_state = room;
                model.changed();
            });
        },
        [post](const EcoRoomEvent& event) { post([event](RoomModel& model) { model.handle(event); }); });
    changed();
}

bool RoomModel::startRoom()
{
    // The new room is not stored here; it arrives through the room callback, and "room_create" is
    // tracked separately once the engine reports it.
    if (m_manager && m_manager->create()) {
        track("room_code_shown");
        return true;
    }
    setNotice(kNotAvailable);
    return false;
}

void RoomModel::join(std::string_view text, const std::string& via, const std::vector<EcoAddress>& candidates,
                     char role)
{
    const std::optional<EcoRoom::JoinLink> link = EcoRoom::JoinLink::parse(text);
    if (!link) {
        setNotice(kBadCode);
        track("room_join_fail", { { "reason", std::string("bad_code") } });
        return;
    }
    // A link that names its leader is asked alone; a port without an address means nothing.
    const std::vector<EcoAddress> targets =
        link->ip ? std::vector<EcoAddress> { { *link->ip, link->port.value_or(kPhonePort) } } : candidates;
    track("room_join_start", { { "via", via } });
    // When the engine accepts, the flag stays up past this call, until a joined or joinFailed
    // report, leave or setBusy(false) lowers it.
    m_busy = true;
    changed();
    // An engine that refuses reports joinFailed too, and its notice follows from there.
    if (!m_manager || !m_manager->join(link->code, targets, role)) {
        m_busy = false;
        changed();
    }
}

void RoomModel::handle(const EcoRoomEvent& event)
{
    using Kind = EcoRoomEvent::Kind;
    switch (event.kind) {
    case Kind::created:
        track("room_create");
        break;
    case Kind::joined:
        m_busy = false;
        changed();
        track("room_join_ok");
        break;
    case Kind::joinFailed:
        // No changed() of its own: each branch below ends in setNotice, which publishes the flag
        // and the notice together.
        m_busy = false;
        track("room_join_fail", { { "reason", event.reason } });
        if (event.reason == "room_full")
            setNotice(kRoomFull);
        else if (event.reason == "bad_code")
            setNotice(kBadCode);
        else
            setNotice(kNotFound);
        break;
    case Kind::left:
        track("room_leave", { { "seconds", event.seconds }, { "members", event.members } });
        break;
    case Kind::queueChanged:
        if (event.op == "sync")
            break;
        // "a" gives queue_add and "n" queue_play_next; whatever else gets here, "r" included,
        // counts as queue_remove, so a new op needs its own case.
        track(event.op == "a" ? "queue_add" : event.op == "n" ? "queue_play_next" : "queue_remove",
              { { "via", std::string("pool") } });
        break;
    case Kind::kicked:
        setNotice(kKicked);
        track("room_kick");
        break;
    case Kind::memberJoined:
    case Kind::memberLeft:
    case Kind::leaderChanged:
    case Kind::queueFull:
        // The room's state tells the views; a full queue gets no notice here.
        break;
    }
}

void RoomModel::leave()
{
    if (m_manager)
        m_manager->leave();
    setBusy(false);
}

void RoomModel::kick(const std::string& memberId)
{
    if (m_manager)
        m_manager->kick(memberId);
}

void RoomModel::playNext(const EcoRoom::QueueItem& item)
{
    requestQueueOp(item, 'n');
}

void RoomModel::removeFromQueue(const EcoRoom::QueueItem& item)
{
    requestQueueOp(item, 'r');
}

void RoomModel::add(const PoolSong& song, const std::optional<std::vector<EcoSync::PeerCaps>>& livePeers)
{
    // None and empty differ: with an empty list the song is still queued, under the id derived
    // from its phone's address.
    if (!livePeers)
        return;
    if (const std::optional<std::string> owner = ownerId(song, *livePeers))
        requestQueueOp({ *owner, song.songID }, 'a');
}

void RoomModel::requestQueueOp(const EcoRoom::QueueItem& item, char op)
{
    if (m_manager)
        m_manager->requestQueueOp(item.owner, item.songId, op);
}

std::optional<std::string> RoomModel::ownerId(const PoolSong& song, std::span<const EcoSync::PeerCaps> livePeers)
{
    if (!EcoRoom::isValidSongId(song.songID))
        return std::nullopt;
    // `song.owner` is the phone's address, not a device id; if two peers share it, the first in
    // the list wins.
    const auto peer = std::find_if(livePeers.begin(), livePeers.end(),
                                   [&song](const EcoSync::PeerCaps& p) { return p.ip == song.owner; });
    return peer != livePeers.end() ? peer->id : EcoRoom::ownerId(song.owner);
}

std::optional<std::string> RoomModel::joinLink() const
{
    if (!m_state || !m_state->joined)
        return std::nullopt;
    return joinLink(*m_state, MacEco::localIPv4(m_host));
}

std::optional<std::string> RoomModel::joinLink(const EcoRoomState& state, const std::optional<std::string>& localIPv4)
{
    const std::optional<EcoRoomMember> leader = state.leader();
    // The engine writes 0.0.0.0 for a leader that did not know its own address: nobody reaches
    // that, so the leading desktop gives its own and any other desktop none.
    const bool known = leader && leader->ip != "0.0.0.0";
    // Leadership is decided by id, so a leading desktop missing from the member list still takes
    // the path below, with its local address and no name.
    if (state.leaderId != state.selfId)
        return EcoRoom::JoinLink::build(state.code, known ? std::optional(leader->ip) : std::nullopt, kPhonePort,
                                        std::nullopt, false);
    std::optional<std::string_view> name;
    // A view into `leader`, which has to stay alive until build returns.
    if (leader)
        name = leader->name;
    return EcoRoom::JoinLink::build(state.code, known ? std::optional(leader->ip) : localIPv4, kPhonePort, name, false);
}

void RoomModel::clearNotice()
{
    // The one place a notice is dropped: a later successful start or join leaves it standing.
    m_notice.reset();
    changed();
}

void RoomModel::setBusy(bool busy)
{
    m_busy = busy;
    changed();
}

void RoomModel::setNotice(std::string text)
{
    m_notice = std::move(text);
    changed();
}

void RoomModel::track(const std::string& event, std::map<std::string, TrackValue> properties) const
{
    // The callback may be empty, and calling an empty std::function throws.
    if (m_track)
        m_track(event, properties);
}

} // namespace quillon
