#include "models/mac_model.h"
#include "support/model_loopback.h"
#include "support/simulated_phone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::SimulatedPhone;
using Command = MediaKeyService::Command;

namespace {

using MacModelKeysStarted = quillon::test::ModelLoopback;

} // namespace

TEST_F(MacModelKeysStarted, StartRegistersHotKeysAndMediaKeysThatSendToTheDefaultTargets)
{
    EXPECT_EQ(fixture.hotKeys.registrations.size(), 11u);
    SimulatedPhone phone("127.0.0.3");
    fixture.discover("ann", "127.0.0.3", 9000, { { "name", "Ann" } });
    const struct {
        Command command;
        std::string word;
    } cases[] = {
        // The phone has not said whether it plays: a toggle pauses, the next one plays.
        { Command::togglePlayPause, "pause" },
        { Command::play, "play" },
        { Command::pause, "pause" },
        { Command::nextTrack, "next" },
        { Command::previousTrack, "prev" },
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        fixture.mediaKeys.press(c.command);
        expected.push_back(c.word);
        ASSERT_TRUE(phone.waitForControl(ControlType::transport, expected.size())) << c.word;
    }
    std::vector<std::string> words;
    for (const auto& datagram : phone.receivedControl(ControlType::transport))
        words.push_back(datagram.text());
    EXPECT_EQ(words, expected);

    // A title from a phone is what the desktop shows as playing ("prev" left it playing).
    phone.sendControl(ControlType::title, "Tune", kDesktop);
    ASSERT_TRUE(pumpUntil([&] { return fixture.mediaKeys.last() == test::FakeMediaKeys::NowPlaying { "Tune", true }; }));
}

TEST_F(MacModelKeysStarted, KeysAndMediaCommandsDoNotKeepTheModelAlive)
{
    const std::weak_ptr<MacModel> weak = model;
    model.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(fixture.hotKeys.registrations.empty());
    EXPECT_TRUE(fixture.mediaKeys.handlers.empty());
    // A key reported as the model went finds nothing to act on.
    fixture.hotKeys.fire(1, true);
    fixture.time.runReady();
}
