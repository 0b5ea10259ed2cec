#pragma once

#include "eco/eco_room_join.h"
#include "eco/eco_room_manager.h"
#include "eco/eco_room_values.h"
#include "models/mac_model.h"
#include "support/virtual_time.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon::bench {

// A room engine as this desktop ("Studio", 10.9.0.1) on the model's room, in virtual time and
// sending nowhere, with a room it leads; phones join it as their datagrams would.
class LedRoom {
public:
    LedRoom(MacModel& model, test::VirtualTime& time)
        : m_time(time)
    {
        EcoRoomManager::Hooks hooks;
        hooks.selfName = [] { return std::string("Studio"); };
        hooks.selfIp = [] { return std::optional<std::string>("10.9.0.1"); };
        hooks.enabled = [] { return true; };
        hooks.send = [](ControlType, const std::string&, uint16_t, const std::string&) {};
        hooks.later = [&time](std::chrono::microseconds delay, Task task) {
            time.utility().postAfter(delay, std::move(task));
        };
        hooks.randomBits = [] { return 12345u; };
        hooks.announceTargets = [] { return std::vector<EcoRoomManager::Address> {}; };
        engine = EcoRoomManager::make("m001", std::move(hooks), time);
        model.room().attach(engine);
        engine->create();
    }

    // Member `id` named `name` joins from `ip`.
    void join(const std::string& id, const std::string& name, const std::string& ip)
    {
        const auto text = EcoRoom::Join { engine->state()->code, id, name, 'c' }.encode();
        engine->handle(ControlType::roomJoin, ip, 8765, *text);
        m_time.runReady();
    }

    std::shared_ptr<EcoRoomManager> engine;

private:
    test::VirtualTime& m_time;
};

} // namespace quillon::bench
