/*
 * Checks when playing a pooled song also takes it out of the room's shared queue. The model is
 * attached to the desktop's room engine, which exchanges messages with a phone's engine over the
 * simulated network. The desktop removes the song if it leads the room, and leaves the queue alone
 * if the phone leads.
 */
#include "models/mac_model.h"
#include "support/model_fixture.h"
#include "support/room_network.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ModelFixture;
using quillon::test::RoomNetwork;
using Item = EcoRoom::QueueItem;

namespace {

// The desktop's room engine beside a phone's ("a001", which offers the song "abc123") on a
// simulated network in virtual time.
class MacModelPoolQueue : public ::testing::Test {
protected:
    MacModelPoolQueue()
    {
        network.startTicking();
        model->setLivePeers([] { return std::vector<EcoSync::PeerCaps> { { .ip = "10.0.0.9", .id = "a001" } }; });
        // Hands the message to the model directly as if it came from the phone's address, which
        // puts the song in the pool without using the network.
        model->handleControl(ControlType::poolSong, "abc123|Tune", "10.0.0.9", 8765);
        model->room().attach(desktop.engine);
    }

    static std::vector<Item> queueOf(const RoomNetwork::Device& device) { return device.engine->state()->queue; }
    void settle() { fixture.time.advance(1s); }

    // Members are built in this order: the network needs the fixture's clock, and the devices need
    // the network. Both references stay in use, so adding the second device must not move the
    // first.
    ModelFixture fixture;
    RoomNetwork network { fixture.time, {} };
    RoomNetwork::Device& desktop = network.add("m001", "10.0.0.1");
    RoomNetwork::Device& phone = network.add("a001", "10.0.0.9");
    std::shared_ptr<MacModel> model = fixture.makeModel();
};

} // namespace

TEST_F(MacModelPoolQueue, PlayingAQueuedSongDropsItOnlyFromARoomLedHere)
{
    ASSERT_TRUE(desktop.engine->create());
    desktop.engine->applyQueueOp("a001", "abc123", 'a');
    desktop.engine->applyQueueOp("a001", "def456", 'a');
    model->playPoolSong("a001", "abc123");
    EXPECT_EQ(queueOf(desktop), (std::vector<Item> { { "a001", "def456" } }));
    EXPECT_EQ(model->notice(), std::nullopt);
    model->playPoolSong("a001", "def456"); // not in the pool: the queue stays
    EXPECT_EQ(queueOf(desktop), (std::vector<Item> { { "a001", "def456" } }));
    EXPECT_EQ(model->notice(), "That song's phone is not here right now.");

    // A room the phone leads: the desktop leaves its queue alone.
    desktop.engine->leave();
    const auto room = phone.engine->create();
    ASSERT_TRUE(room);
    ASSERT_TRUE(desktop.engine->join(room->code, { { "10.0.0.9", 8765 } }, 'c'));
    // The join has to cross the simulated network before the phone changes its queue, and that
    // change has to cross back before the desktop's copy is compared.
    settle();
    phone.engine->applyQueueOp("a001", "abc123", 'a');
    settle();
    ASSERT_EQ(queueOf(desktop), (std::vector<Item> { { "a001", "abc123" } }));
    model->playPoolSong("a001", "abc123");
    settle();
    // The leader's queue is the one that counts. The settle before this gives a removal request
    // from the desktop time to arrive, so an unchanged queue means none took effect.
    EXPECT_EQ(queueOf(phone), (std::vector<Item> { { "a001", "abc123" } }));
}
