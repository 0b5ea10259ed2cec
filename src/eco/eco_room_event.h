#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quillon {

// What the room engine reports besides its state. The payload fields that a kind does not use
// stay empty or 0.
struct EcoRoomEvent {
    enum class Kind {
        created,       // code
        joined,        // code
        joinFailed,    // reason: "disabled", "bad_code", "not_found", "timeout" or "room_full"
        memberJoined,  // id, name
        memberLeft,    // id
        leaderChanged, // id
        left,          // seconds in the room, members seen
        queueChanged,  // op ("a", "n", "r" or "sync"), length
        kicked,
        queueFull,
    };

    explicit EcoRoomEvent(Kind kind) : kind(kind) {}

    Kind kind;
    std::string code;
    std::string reason;
    std::string id;
    std::string name;
    std::string op;
    int64_t seconds = 0;
    int64_t members = 0;
    int64_t length = 0;

    static EcoRoomEvent created(std::string code)
    {
        EcoRoomEvent event { Kind::created };
        event.code = std::move(code);
        return event;
    }
    static EcoRoomEvent joined(std::string code)
    {
        EcoRoomEvent event { Kind::joined };
        event.code = std::move(code);
        return event;
    }
    static EcoRoomEvent joinFailed(std::string reason)
    {
        EcoRoomEvent event { Kind::joinFailed };
        event.reason = std::move(reason);
        return event;
    }
    static EcoRoomEvent memberJoined(std::string id, std::string name)
    {
        EcoRoomEvent event { Kind::memberJoined };
        event.id = std::move(id);
        event.name = std::move(name);
        return event;
    }
    static EcoRoomEvent memberLeft(std::string id)
    {
        EcoRoomEvent event { Kind::memberLeft };
        event.id = std::move(id);
        return event;
    }
    static EcoRoomEvent leaderChanged(std::string id)
    {
        EcoRoomEvent event { Kind::leaderChanged };
        event.id = std::move(id);
        return event;
    }
    static EcoRoomEvent left(int64_t seconds, int64_t members)
    {
        EcoRoomEvent event { Kind::left };
        event.seconds = seconds;
        event.members = members;
        return event;
    }
    static EcoRoomEvent queueChanged(std::string op, int64_t length)
    {
        EcoRoomEvent event { Kind::queueChanged };
        event.op = std::move(op);
        event.length = length;
        return event;
    }
    static EcoRoomEvent kicked() { return EcoRoomEvent { Kind::kicked }; }
    static EcoRoomEvent queueFull() { return EcoRoomEvent { Kind::queueFull }; }

    bool operator==(const EcoRoomEvent&) const = default;
};

} // namespace quillon
