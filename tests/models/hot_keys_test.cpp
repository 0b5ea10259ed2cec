/*
 * Follows a hot key from its registration with a fake platform service to its action on a virtual
 * main queue. Firing an event on the fake only queues work; runReady() then runs the press or
 * release action of the binding, which adds a word to actions. The tests also take keys back, and
 * destroy the object, while an event is still queued.
 */
#include "models/hot_keys.h"
#include "support/fake_hot_keys.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

using Key = HotKeyService::Key;

class HotKeysTest : public ::testing::Test {
protected:
    // Three bindings; only T acts on release.
    std::vector<HotKeys::Binding> bindings()
    {
        // The inner closure copies what, because it runs long after log() has returned.
        const auto log = [this](std::string what) { return [this, what] { actions.push_back(what); }; };
        return {
            { 1, Key::p, "Play / pause", log("play"), {} },
            { 7, Key::t, "Push to talk (hold)", log("talk"), log("quiet") },
            { 8, Key::s, "Stop all speakers", log("stop"), {} },
        };
    }

    test::VirtualTime time;
    test::FakeHotKeys service;
    std::shared_ptr<HotKeys> keys = std::make_shared<HotKeys>(service, time.main());
    std::vector<std::string> actions;
};

TEST_F(HotKeysTest, RegistersInOrderSkipsTakenKeysAndNeverTwice)
{
    service.taken = { Key::s };
    keys->registerBindings(bindings());
    EXPECT_EQ(service.registeredKeys(), (std::vector<Key> { Key::p, Key::t }));
    // The taken key keeps its place among the three bindings but holds no registration.
    EXPECT_EQ(keys->registrationCount(), 2u);
    EXPECT_EQ(keys->bindings().size(), 3u);

    // Off and on twice: the same registrations, one handler.
    for (int round = 0; round < 2; ++round) {
        keys->unregisterAll();
        EXPECT_TRUE(service.registrations.empty());
        EXPECT_TRUE(keys->bindings().empty());
        keys->registerBindings(bindings());
        // Repeated without taking the first set back, to show that no key is registered twice.
        keys->registerBindings(bindings());
        EXPECT_EQ(service.registeredKeys(), (std::vector<Key> { Key::p, Key::t }));
    }
    // Still 1 after all the rounds, so unregisterAll() gives back the keys but leaves the handler
    // in place.
    EXPECT_EQ(service.handlersInstalled, 1);

    keys.reset();
    EXPECT_TRUE(service.registrations.empty());
}

TEST_F(HotKeysTest, EventsRunTheirActionsOnTheMainQueue)
{
    keys->registerBindings(bindings());

    service.fire(Key::p, true);
    EXPECT_TRUE(actions.empty()); // reported on the platform's thread, acted on in the main queue
    time.runReady();
    EXPECT_EQ(actions, (std::vector<std::string> { "play" }));

    actions.clear();
    service.fire(Key::p, false); // no release action
    service.fire(Key::t, true);
    service.fire(Key::t, false);
    service.fire(0, true); // no readable id
    // 42 is the id of none of the three bindings, so neither its press nor its release finds an
    // action.
    service.fire(42, true);
    service.fire(42, false);
    time.runReady();
    EXPECT_EQ(actions, (std::vector<std::string> { "talk", "quiet" }));
}

TEST_F(HotKeysTest, EventsOfKeysTakenBackOrOfAGoneObjectDoNothing)
{
    keys->registerBindings(bindings());
    // 1 is the id of the play binding, so this event would add "play" if it ran.
    service.fire(1, true);
    keys->unregisterAll(); // before the queued event runs
    time.runReady();
    EXPECT_TRUE(actions.empty());

    keys->registerBindings(bindings());
    service.fire(1, true);
    // The event queued above outlives the object and must find it gone instead of running its
    // action.
    keys.reset();
    time.runReady();
    service.fire(1, true); // the platform still holds the handler
    time.runReady();
    EXPECT_TRUE(actions.empty());
}

} // namespace
} // namespace quillon
