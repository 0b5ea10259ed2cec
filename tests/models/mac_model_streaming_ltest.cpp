#include "models/mac_model.h"
#include "support/model_loopback.h"
#include "support/simulated_phone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::SimulatedPhone;

namespace {

class StreamingLoopback : public quillon::test::ModelLoopback {
protected:
    static constexpr const char* kInvited = "127.0.0.3";
    static constexpr const char* kStranger = "127.0.0.4";

    void SetUp() override
    {
        ModelLoopback::SetUp();
        fixture.discover("a", kInvited, 8765, { { "name", "Ann" } });
        model->toggleSelection(model->discovery().devices().front());
    }

    // Starts the desktop sound; the ticked phone is invited and accepts.
    void startAndAccept()
    {
        model->toggleStreaming();
        fixture.time.runReady();
        ASSERT_TRUE(model->isStreaming());
        invited.sendControl(ControlType::accept, "", kDesktop);
        ASSERT_TRUE(pumpUntil([&] { return model->linkOf(kInvited) == LinkState::playing; }));
    }

    // 100 ms of desktop sound; returns once the invited phone has frames of it.
    void playSound()
    {
        const size_t stream = fixture.systemAudio.streams().size() - 1;
        for (int block = 0; block < 10; ++block)
            fixture.systemAudio.deliver(stream, 480, { { 2, std::vector<float>(960, 0.5f) } });
        fixture.time.advance(100ms);
        ASSERT_TRUE(invited.waitFor([](const auto& all) { return SimulatedPhone::audioCount(all) >= 5; }));
    }

    SimulatedPhone invited { kInvited };
    SimulatedPhone stranger { kStranger };
};

} // namespace

// Every order of the answers a phone can send (declined, accepted, stopped, delay query) from a
// host that was never invited, sent before the stream starts and while it runs: the host never
// gets a frame, while the invited phone does.
TEST_F(StreamingLoopback, AHostThatWasNeverInvitedNeverGetsTheSound)
{
    int round = 0;
    for (const bool whileStreaming : { false, true }) {
        // Sorted, so every order comes once.
        std::vector<ControlType> answers { ControlType::decline, ControlType::accept, ControlType::stopSending,
                                           ControlType::delayQuery };
        do {
            ++round;
            std::string order;
            for (const ControlType answer : answers)
                order += static_cast<char>(toByte(answer));
            SCOPED_TRACE(testing::Message() << (whileStreaming ? "while streaming: " : "before streaming: ") << order);
            if (whileStreaming)
                startAndAccept();
            for (const ControlType answer : answers)
                stranger.sendControl(answer, "", kDesktop);
            // Arrives after the answers: once it is in, they have all been handled.
            stranger.sendControl(ControlType::playbackStatus, "playing," + std::to_string(round), kDesktop);
            ASSERT_TRUE(pumpUntil([&] {
                const auto it = model->phones().find(kStranger);
                return it != model->phones().end() && it->second.volume == round;
            }));
            if (!whileStreaming)
                startAndAccept();
            EXPECT_NE(model->linkOf(kStranger), LinkState::playing);

            playSound();
            EXPECT_EQ(SimulatedPhone::audioCount(stranger.received()), 0u);

            model->toggleStreaming();
            fixture.time.runReady();
            invited.clear();
            stranger.clear();
        } while (std::next_permutation(answers.begin(), answers.end()));
    }
}
