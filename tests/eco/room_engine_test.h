/*
 * Feeds encoded texts to an EcoRoomManager and collects what comes back. deliver() passes a text
 * to the engine, whose hooks and observers append to plain vectors, and tests read those with
 * sentOf(), room() and memberIds(). Work that the engine postpones waits on the virtual clock
 * until a test moves time with advance() or settle(). leadRoomOf() and joinLeadersRoom() bring the
 * engine to a known starting point and end with forget(), so that a test's own sends and states
 * are not mixed with those of the setup.
 */
#pragma once

#include "eco/eco_room_join.h"
#include "eco/eco_room_manager.h"
#include "eco/eco_room_member_record.h"
#include "eco/eco_room_values.h"
#include "eco/eco_room_welcome.h"
#include "support/virtual_time.h"
#include "wire/eco_base36.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace quillon::test {

// One room engine in virtual time whose sends, states, events and nearby reports are recorded.
// Other devices are played by handing the engine their texts.
class RoomEngineTest : public ::testing::Test {
protected:
    struct Sent {
        double at; // seconds since the test began
        ControlType kind;
        std::string ip;
        uint16_t port;
        std::string text;
    };

    static constexpr const char* kSelfId = "m500";
    static constexpr const char* kSelfIp = "10.0.0.1";
    static constexpr const char* kSelfName = "Studio";
    static constexpr const char* kLeaderId = "a111";
    static constexpr const char* kLeaderIp = "10.0.0.9";
    static constexpr uint32_t kRandom = 123456789; // makes the code "3NQK8N"
    static constexpr const char* kCode = "3NQK8N";

    RoomEngineTest()
    {
        EcoRoomManager::Hooks hooks;
        hooks.selfName = [] { return std::string(kSelfName); };
        hooks.selfIp = [] { return std::optional<std::string>(kSelfIp); };
        // Read through this at the time of the call, so a test can change enabled, random or
        // announceTargets after the engine is made.
        hooks.enabled = [this] { return enabled; };
        hooks.send = [this](ControlType kind, const std::string& ip, uint16_t port, const std::string& text) {
            sent.push_back({ elapsed(), kind, ip, port, text });
        };
        hooks.later = [this](std::chrono::microseconds delay, Task task) { time.utility().postAfter(delay, std::move(task)); };
        hooks.randomBits = [this] { return random; };
        hooks.announceTargets = [this] { return announceTargets; };
        engine = EcoRoomManager::make(kSelfId, std::move(hooks), time);
        engine->observe(
            [this](const std::optional<EcoRoomState>& room) {
                // States and events share this log because their separate vectors cannot show how
                // the two kinds of call interleave.
                log.push_back(room ? "state" : "state none");
                states.push_back(room);
            },
            [this](const EcoRoomEvent& event) {
                log.push_back("event");
                events.push_back(event);
            });
        engine->setOnNearby([this](const std::optional<EcoNearbyParty>& party) { nearbyReports.push_back(party); });
    }

    double elapsed() const { return static_cast<double>(time.uptimeUs() - m_startUs) / 1e6; }
    // A tick that runs when it is due.
    void tick() { engine->tick(time.uptimeUs()); }
    void advance(double seconds) { time.advance(std::chrono::microseconds(std::llround(seconds * 1e6))); }
    void settle() { advance(30); }

    void deliver(ControlType kind, const std::string& ip, const std::string& text, uint16_t port = 8765)
    {
        engine->handle(kind, ip, port, text);
    }

    // An empty ip matches every address. The result is a copy, so it stays usable after forget().
    std::vector<Sent> sentOf(ControlType kind, const std::string& ip = "") const
    {
        std::vector<Sent> found;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(found),
                     [&](const Sent& s) { return s.kind == kind && (ip.empty() || s.ip == ip); });
        return found;
    }
    // Leaves nearbyReports as it is, so reports made during a setup helper are still there when
    // the test goes on.
    void forget()
    {
        sent.clear();
        events.clear();
        states.clear();
        log.clear();
    }
    // Needs a room: value() throws when the engine has no state.
    EcoRoomState room() const { return engine->state().value(); }
    std::vector<std::string> memberIds() const
    {
        std::vector<std::string> ids;
        // room() returns a copy, and the loop's reference to its member keeps that whole copy
        // alive until the loop ends.
        for (const EcoRoomMember& member : room().members)
            ids.push_back(member.id);
        return ids;
    }

    static std::string memberId(size_t i)
    {
        // i must be below 46656 (36 cubed). The padding leaves room for three digits, and with
        // four the unsigned 3 - 4 would wrap to a huge length. 36 becomes p010.
        const std::string digits = Eco::base36(static_cast<int64_t>(i));
        return "p" + std::string(3 - digits.size(), '0') + digits;
    }
    static std::string memberIp(size_t i) { return "10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 2); }
    static std::string joinText(const std::string& id, const std::string& name = "", char role = 'r',
                                const std::string& code = kCode)
    {
        return EcoRoom::Join { code, id, name, role }.encode().value();
    }
    static std::string recordText(int index, int total, const std::string& id, const std::string& ip, char role = 'r',
                                  const std::string& name = "")
    {
        return EcoRoom::Member { index, total, id, ip, role, name }.encode().value();
    }

    // Leader side: a room of this device and `count` joiners (memberId(0)...), streams finished.
    void leadRoomOf(size_t count)
    {
        ASSERT_TRUE(engine->create());
        for (size_t i = 0; i < count; ++i)
            deliver(ControlType::roomJoin, memberIp(i), joinText(memberId(i), "P" + std::to_string(i)));
        // Lets the work started by the joins run out first, or its leftovers would show up after
        // forget().
        settle();
        forget();
    }

    // Member side: joined to kLeaderId's room kCode at kLeaderIp.
    void joinLeadersRoom()
    {
        ASSERT_TRUE(engine->join(kCode, { { kLeaderIp, 8765 } }, 'c'));
        deliver(ControlType::roomWelcome, kLeaderIp, EcoRoom::encodeWelcome({ kCode, kLeaderId, 2, 0 }).value());
        // No time has passed since the welcome, so joining must take effect within deliver().
        ASSERT_TRUE(room().joined);
        advance(0.1); // past the second copy of the request
        forget();
    }

    // Member side: hands the engine a full roster stream of these (id, ip) pairs from the leader.
    void streamRoster(const std::vector<std::pair<std::string, std::string>>& roster)
    {
        const int total = static_cast<int>(roster.size());
        // Indexes start at 1: two pairs go in as 1 of 2 and 2 of 2. An empty roster hands over
        // nothing.
        for (int i = 0; i < total; ++i)
            deliver(ControlType::roomMember, kLeaderIp, recordText(i + 1, total, roster[i].first, roster[i].second));
    }

    VirtualTime time;
    // Must stay below time, because members are initialised in the order of their declaration.
    const int64_t m_startUs = time.uptimeUs();
    bool enabled = true;
    uint32_t random = kRandom;
    std::vector<EcoRoomManager::Address> announceTargets;
    std::vector<Sent> sent;
    std::vector<std::optional<EcoRoomState>> states;
    std::vector<EcoRoomEvent> events;
    std::vector<std::string> log; // "state", "state none" and "event", in calling order
    std::vector<std::optional<EcoNearbyParty>> nearbyReports;
    // Declared last so that it is released first, while the clock and the vectors its hooks reach
    // through this still exist.
    std::shared_ptr<EcoRoomManager> engine;
};

} // namespace quillon::test
