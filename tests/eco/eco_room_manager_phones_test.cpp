#include "eco/eco_room_manager.h"

#include "support/room_network.h"
#include "support/room_phone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

// This engine leading phones that follow the room protocol as written (RoomPhone), in virtual
// time on the simulated network with the intake's 50-per-second gate at every receiver.

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

class EcoRoomPhonesTest : public ::testing::Test {
protected:
    // A new room on a new network, in time of its own: work the last one left pending stays
    // with it.
    void startRoom(size_t phones, RoomNetwork::Options options = {})
    {
        network.reset();
        time = std::make_unique<VirtualTime>();
        network = std::make_unique<RoomNetwork>(*time, options);
        leader = &network->add("a000", "10.0.0.1");
        for (size_t i = 0; i < phones; ++i)
            addPhone(i);
        network->startTicking();
        code = leader->engine->create()->code;
    }

    RoomPhone& addPhone(size_t i)
    {
        return network->addPhone("p" + std::to_string(100 + i), "10.0.1." + std::to_string(i + 2));
    }

    bool agree() const
    {
        const EcoRoomState& room = *leader->room;
        if (room.members.size() != network->phoneCount() + 1)
            return false;
        for (size_t i = 0; i < network->phoneCount(); ++i) {
            if (!network->phone(i).joined() || network->phone(i).digest() != RoomNetwork::digestOf(room))
                return false;
        }
        return true;
    }

    // Seconds until every phone's roster digest equals the leader's, or -1 past `limit`.
    double secondsUntilAgreed(double limit)
    {
        for (double t = 0; t <= limit; t += 0.1) {
            if (agree())
                return t;
            time->advance(100ms);
        }
        return -1;
    }

    void joinAll()
    {
        for (size_t i = 0; i < network->phoneCount(); ++i)
            network->phone(i).join(code, leader->ip);
    }

    std::unique_ptr<VirtualTime> time;
    std::unique_ptr<RoomNetwork> network; // goes before `time`
    RoomNetwork::Device* leader = nullptr;
    std::string code;
};

TEST_F(EcoRoomPhonesTest, ThirtyTwoPhonesJoiningAtOnceAgreeWithinFifteenSeconds)
{
    startRoom(32);
    joinAll();
    const double agreed = secondsUntilAgreed(15);
    EXPECT_GE(agreed, 0);
}

TEST_F(EcoRoomPhonesTest, FiftySixPhonesJoiningAtOnceAgreeWithinNinetySecondsAtTwoPercentLoss)
{
    for (const uint32_t seed : { 1u, 2u, 3u, 18u }) {
        RoomNetwork::Options options;
        options.lossRate = 0.02;
        options.lossToEngines = false;
        options.seed = seed;
        startRoom(56, options);
        joinAll();
        EXPECT_GE(secondsUntilAgreed(90), 0) << "seed " << seed;
    }
}

// A phone replays only the single records that came after its assembly began, so without the
// records sent after the stream it would end up with the stream's snapshot: the member who
// joined during the stream missing, the kicked one still listed.
TEST_F(EcoRoomPhonesTest, AMemberChangedDuringAStreamIsNotReverted)
{
    startRoom(45);
    joinAll();
    ASSERT_GE(secondsUntilAgreed(60), 0);

    RoomPhone& late = addPhone(45);
    RoomPhone& later = addPhone(46);
    late.join(code, leader->ip); // 47 records, twice: 3.35 s
    time->advance(1s);
    later.join(code, leader->ip);
    leader->engine->kick(network->phone(0).id());
    time->advance(2330ms); // the second pass has just been assembled, from the snapshot
    const auto lists = [&](const std::string& id) {
        return std::any_of(late.members().begin(), late.members().end(),
                           [&](const EcoRoomMember& member) { return member.id == id; });
    };
    EXPECT_FALSE(lists(later.id()));
    EXPECT_TRUE(lists(network->phone(0).id()));

    time->advance(1s);
    EXPECT_TRUE(lists(later.id()));
    EXPECT_FALSE(lists(network->phone(0).id()));
    EXPECT_EQ(late.digest(), RoomNetwork::digestOf(*leader->room));
}

// Leaving and joining again is what a phone does when its app restarts or its user taps leave
// by mistake: it comes back from the same address with nothing of the roster but the leader.
TEST_F(EcoRoomPhonesTest, APhoneThatComesBackASecondLaterHasTheRosterAtOnce)
{
    for (const bool kicked : { false, true }) {
        startRoom(5);
        joinAll();
        ASSERT_GE(secondsUntilAgreed(5), 0);
        RoomPhone& phone = network->phone(2);
        if (kicked)
            leader->engine->kick(phone.id());
        else
            phone.leave();
        time->advance(1s);
        ASSERT_FALSE(phone.inRoom());
        ASSERT_EQ(leader->room->members.size(), 5u);
        phone.join(code, leader->ip);
        EXPECT_GE(secondsUntilAgreed(2), 0) << (kicked ? "kicked" : "left");
    }
}

// Back within the 0.06 s between the kick's two copies: welcomed before the second arrives,
// which must then not put it out again while every member lists it.
TEST_F(EcoRoomPhonesTest, APhoneBackBeforeTheKicksRepeatStaysIn)
{
    startRoom(5);
    joinAll();
    ASSERT_GE(secondsUntilAgreed(5), 0);
    RoomPhone& phone = network->phone(2);
    leader->engine->kick(phone.id());
    time->advance(30ms);
    ASSERT_FALSE(phone.inRoom());
    phone.join(code, leader->ip);
    EXPECT_GE(secondsUntilAgreed(2), 0);
    time->advance(10s);
    EXPECT_TRUE(phone.joined());
    EXPECT_TRUE(agree());
}

} // namespace
} // namespace quillon::test
