/*
 * Presses keys on a fake desktop service to check how MediaKeys spreads three handlers over five
 * commands, when it replaces or removes them, and how it passes on the current title.
 */
#include "models/media_keys.h"
#include "support/fake_media_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Command = MediaKeyService::Command;

TEST(MediaKeys, PlayPauseAndBothHalvesToggleNextAndPreviousHaveTheirOwn)
{
    test::FakeMediaKeys service;
    MediaKeys keys(service);
    std::vector<std::string> actions;
    keys.start([&] { actions.push_back("toggle"); }, [&] { actions.push_back("next"); },
               [&] { actions.push_back("previous"); });

    for (const Command command : { Command::togglePlayPause, Command::play, Command::pause, Command::nextTrack, Command::previousTrack })
        service.press(command);
    EXPECT_EQ(actions, (std::vector<std::string> { "toggle", "toggle", "toggle", "next", "previous" }));
}

TEST(MediaKeys, StartingAgainReplacesTheHandlersAndStoppingOrGoingRemovesThem)
{
    test::FakeMediaKeys service;
    auto keys = std::make_unique<MediaKeys>(service);
    int first = 0;
    int second = 0;
    keys->start([&] { ++first; }, [] {}, [] {});
    // There is no stop() in between: start() itself has to drop the old handlers, or one press
    // would run both.
    keys->start([&] { ++second; }, [] {}, [] {});
    service.press(Command::play);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Five and not ten, one for each command; play and pause have their own entries although they
    // share the toggle action.
    EXPECT_EQ(service.handlers.size(), 5u);

    keys->stop();
    EXPECT_TRUE(service.handlers.empty());
    keys->start([] {}, [] {}, [] {});
    // Here the destructor has to remove the handlers, because the service outlives the object.
    keys.reset();
    EXPECT_TRUE(service.handlers.empty());
}

TEST(MediaKeys, NowPlayingReachesTheDesktop)
{
    test::FakeMediaKeys service;
    MediaKeys keys(service);
    keys.nowPlaying("Song", true);
    // No title is passed on as an empty optional, not as an empty string.
    keys.nowPlaying(std::nullopt, false);
    EXPECT_EQ(service.calls, (std::vector<test::FakeMediaKeys::NowPlaying> { { "Song", true }, { std::nullopt, false } }));
}

} // namespace
} // namespace quillon
