#pragma once

#include "eco/eco_address.h"
#include "eco/eco_room_event.h"
#include "eco/eco_room_manager.h"
#include "eco/eco_room_state.h"
#include "platform/observable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillon {

class Executor;

// The party room as the views see it: the room engine's current room mirrored on the main
// queue, a notice for room failures and news, and a busy flag while a join started here is
// under way. Starts a room and joins one from typed text (a code or a join link); the views
// reach the engine itself through manager() for everything else.
//
// Confined to the main queue. The engine reports from whatever thread did its work; each report
// is copied and posted to the main queue, where it does nothing once the model is gone or
// attached to another engine.
class RoomModel final : public Observable {
public:
    using TrackValue = std::variant<std::string, int64_t>;
    // Usage events: a name and its properties.
    using TrackFn = std::function<void(const std::string& event, const std::map<std::string, TrackValue>& properties)>;

    static constexpr const char* kNotAvailable = "Party is not available yet.";
    static constexpr const char* kBadCode = "That code does not look right.";
    static constexpr const char* kRoomFull = "This party is full for now.";
    static constexpr const char* kNotFound = "Could not find that party. Check the code, and that you are on the same Wi-Fi.";
    static constexpr const char* kKicked = "The host removed you from the party.";

    // `main` is the main queue (not owned); `track` receives the usage events.
    RoomModel(Executor& main, TrackFn track);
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

    // The party-room page's own writes: it taps the notice away, and its leave action ends a
    // wait.
    void clearNotice();
    void setBusy(bool busy);

    // Published state.
    const std::optional<EcoRoomState>& state() const { return m_state; }
    bool busy() const { return m_busy; }
    const std::optional<std::string>& notice() const { return m_notice; }
    const std::shared_ptr<EcoRoomManager>& manager() const { return m_manager; }

private:
    void setNotice(std::string text);
    void track(const std::string& event, std::map<std::string, TrackValue> properties = {}) const;

    Executor& m_main; // not owned
    const TrackFn m_track;
    std::shared_ptr<EcoRoomManager> m_manager;
    std::optional<EcoRoomState> m_state;
    bool m_busy = false;
    std::optional<std::string> m_notice;
    const std::shared_ptr<int> m_alive = std::make_shared<int>(); // posted reports hold it weakly
};

} // namespace quillon
