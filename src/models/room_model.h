#pragma once

#include "eco/eco_address.h"
#include "eco/eco_room_event.h"
#include "eco/eco_room_manager.h"
#include "eco/eco_room_state.h"
#include "eco/eco_sync.h"
#include "models/pool_song.h"
#include "platform/observable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillon {

class Executor;
class HostInfo;

// The party room as the views see it: the room engine's current room mirrored on the main
// queue, a notice for room failures and news, and a busy flag while a join started here is
// under way. Every room action of the views goes through here: start, join from typed text (a
// code or a join link), leave, remove a member, and the queue's add, play next and remove. It
// also builds the room's join link and the owner ids songs are queued under.
//
// Confined to the main queue. The engine reports from whatever thread did its work; each report
// is copied and posted to the main queue, where it does nothing once the model is gone or
// attached to another engine. Owned through std::shared_ptr: the posted reports hold it weakly.
class RoomModel final : public Observable, public std::enable_shared_from_this<RoomModel> {
public:
    using TrackValue = std::variant<std::string, int64_t>;
    // Usage events: a name and its properties.
    using TrackFn = std::function<void(const std::string& event, const std::map<std::string, TrackValue>& properties)>;

    static constexpr const char* kNotAvailable = "Party is not available yet.";
    static constexpr const char* kBadCode = "That code does not look right.";
    static constexpr const char* kRoomFull = "This party is full for now.";
    static constexpr const char* kNotFound = "Could not find that party. Check the code, and that you are on the same Wi-Fi.";
    static constexpr const char* kKicked = "The host removed you from the party.";

    // `main` is the main queue and `host` this desktop's network facts (both not owned);
    // `track` receives the usage events.
    RoomModel(Executor& main, const HostInfo& host, TrackFn track);
    ~RoomModel() override;
    RoomModel(const RoomModel&) = delete;
    RoomModel& operator=(const RoomModel&) = delete;

    // Binds the model to `engine` (none unbinds it): copies its room and takes its reports.
    // Attaching the engine already attached does nothing.
    void attach(std::shared_ptr<EcoRoomManager> engine);
    // A room led by this desktop; false, with a notice, when none could be made.
    bool startRoom();
    // Joins the room that `text` names: a join link's own address (at its port, else the phones' port) is
    // asked when it has one, the candidates otherwise. `via` only goes to tracking; `role` is
    // the role letter to join with.
    void join(std::string_view text, const std::string& via, const std::vector<EcoAddress>& candidates, char role);
    // The model's reaction to one engine event.
    void handle(const EcoRoomEvent& event);

    // Leaves the room (without an engine there is none to leave) and ends any wait for a join.
    void leave();
    // The leader's removal of a member.
    void kick(const std::string& memberId);
    // Queue operations, asked of the room's leader through the engine.
    void playNext(const EcoRoom::QueueItem& item);
    void removeFromQueue(const EcoRoom::QueueItem& item);
    // Queues a pool song under its owner id (see ownerId); nothing without the sync layer
    // (`livePeers` none) or for a malformed song id.
    void add(const PoolSong& song, const std::optional<std::vector<EcoSync::PeerCaps>>& livePeers);

    // The owner id a pool song is queued under: the device id of the live sync peer at its
    // phone's address, else the id derived from that address; none for a malformed song id.
    // findPoolSong maps such an id back to the song.
    static std::optional<std::string> ownerId(const PoolSong& song, std::span<const EcoSync::PeerCaps> livePeers);

    // The current room's web join link (none without a joined room); see the static form.
    std::optional<std::string> joinLink() const;
    // The web join link of `state`. A leading desktop gives the leader's address (its own,
    // `localIPv4`, when the room lists no leader or the engine's unknown 0.0.0.0), the phones'
    // port and the leader's name; any other gives the leader's address when it is known and
    // the port only. None for an invalid room code.
    static std::optional<std::string> joinLink(const EcoRoomState& state, const std::optional<std::string>& localIPv4);

    // Writes of the party-room page: it taps the notice away.
    void clearNotice();
    void setBusy(bool busy);

    // Published state.
    const std::optional<EcoRoomState>& state() const { return m_state; }
    bool busy() const { return m_busy; }
    const std::optional<std::string>& notice() const { return m_notice; }
    const std::shared_ptr<EcoRoomManager>& manager() const { return m_manager; }
    // Whether rooms can be started or joined: an engine is attached and the rooms feature is on.
    bool available() const { return m_manager && m_manager->enabled(); }

private:
    void setNotice(std::string text);
    void track(const std::string& event, std::map<std::string, TrackValue> properties = {}) const;
    void requestQueueOp(const EcoRoom::QueueItem& item, char op);

    Executor& m_main; // not owned
    const HostInfo& m_host; // not owned
    const TrackFn m_track;
    std::shared_ptr<EcoRoomManager> m_manager;
    std::optional<EcoRoomState> m_state;
    bool m_busy = false;
    std::optional<std::string> m_notice;
};

} // namespace quillon
