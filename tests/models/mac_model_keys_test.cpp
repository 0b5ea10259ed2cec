/*
 * Checks which hot keys the model registers and what each one does, with fake desktop services and
 * no real keyboard. A test registers the keys, then fires presses and releases at the fake
 * service, and the model's actions run when the main queue is drained. Results are read from the
 * model's phones, notices and mute flags. The fake service belongs to the fixture, so two models
 * made from one fixture register with the same service.
 */
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quillon;
using quillon::test::ModelFixture;
using Key = HotKeyService::Key;

namespace {

// The order counts, as the tests compare whole lists: the key at index i has id i + 1, which puts
// talk (t) at 7 and the TV mute (k) at 11.
const std::vector<Key> kAllKeys { Key::p, Key::right, Key::left, Key::up, Key::down, Key::m,
                                  Key::t, Key::s, Key::a, Key::r, Key::k };

class MacModelKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = fixture.makeModel();
        // Discovery is started on its own and not through the model's start(), so no hot key is
        // registered until a test asks for it.
        model->discovery().start();
    }

    std::vector<uint32_t> registeredIds() const
    {
        std::vector<uint32_t> ids;
        for (const auto& registration : fixture.hotKeys.registrations)
            ids.push_back(registration.id);
        return ids;
    }

    // A press and release of a bound key, as the desktop reports it, run on the main queue.
    void tap(Key key)
    {
        // Both events are fired before the queue runs, so an action bound to the press runs once,
        // and the talk key gets its press and release in one drain.
        fixture.hotKeys.fire(key, true);
        fixture.hotKeys.fire(key, false);
        fixture.time.runReady();
    }

    ModelFixture fixture;
    std::shared_ptr<MacModel> model;
};

} // namespace

TEST_F(MacModelKeys, ElevenKeysInIdOrderAndNoneWhileTurnedOff)
{
    model->registerHotKeys();
    EXPECT_EQ(fixture.hotKeys.registeredKeys(), kAllKeys);
    EXPECT_EQ(registeredIds(), (std::vector<uint32_t> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
    for (const auto& [id, binding] : model->hotKeys().bindings())
        EXPECT_EQ(static_cast<bool>(binding.onUp), id == 7) << binding.title; // only talk is held
    EXPECT_EQ(model->hotKeys().bindings().at(11).title, "Mute / unmute the Apple TV");

    // Off and on twice through the setter, then through a hand edit of the settings file.
    for (int round = 0; round < 2; ++round) {
        model->setHotkeysEnabled(false);
        EXPECT_TRUE(fixture.hotKeys.registrations.empty());
        EXPECT_TRUE(model->hotKeys().bindings().empty());
        model->setHotkeysEnabled(true);
        EXPECT_EQ(registeredIds().size(), 11u);
    }
    // This edit bypasses the setter, so the registrations change only when applySettingsEdits()
    // picks up the new value.
    fixture.settings.editOutside("hotkeysEnabled", false);
    model->applySettingsEdits();
    EXPECT_TRUE(fixture.hotKeys.registrations.empty());
    fixture.settings.editOutside("hotkeysEnabled", true);
    model->applySettingsEdits();
    EXPECT_EQ(fixture.hotKeys.registeredKeys(), kAllKeys);

    // Turned off before any registration: nothing is registered.
    fixture.settings.editOutside("hotkeysEnabled", false);
    // The first model still holds its 11 registrations in the shared fake service. A second model
    // that ignored the setting would raise the count above 11.
    auto off = fixture.makeModel();
    off->registerHotKeys();
    EXPECT_EQ(registeredIds().size(), 11u); // the first model's only
}

TEST_F(MacModelKeys, EachKeyRunsItsAction)
{
    fixture.discover("tv1", "10.0.0.2", 8765, { { "name", "Lounge" }, { "platform", "tv" } });
    fixture.discover("tv2", "10.0.0.3", 8765, { { "name", "Porch" }, { "platform", "tv" } });
    // Records the first TV as muted, so the later k case starts from one muted and one unmuted TV
    // and must flip each by its own state.
    model->sendTVCommand("mute", "10.0.0.2");
    model->registerHotKeys();
    // Returns a copy of the state at the moment of the call, so each check sees what the last tap
    // did. at() throws if the host has no entry.
    const auto phone = [&](const std::string& host) { return model->phones().at(host); };

    // The cases share one model and build on each other, so their order matters. Playing goes
    // false (p), true (right), false (p), true (left), which shows that p toggles from the
    // recorded state while both skips leave the phone playing. Volume goes to 40 on down and then
    // to 50 on up.
    const struct {
        Key key;
        std::function<bool()> happened;
    } cases[] = {
        // Nothing plays or is ticked: the commands go to every discovered phone.
        { Key::p, [&] { return phone("10.0.0.2").playing == false && phone("10.0.0.3").playing == false; } },
        { Key::right, [&] { return phone("10.0.0.2").playing == true; } },
        { Key::p, [&] { return phone("10.0.0.3").playing == false; } },
        { Key::left, [&] { return phone("10.0.0.3").playing == true; } },
        { Key::down, [&] { return phone("10.0.0.2").volume == 40 && phone("10.0.0.3").volume == 40; } },
        { Key::up, [&] { return phone("10.0.0.3").volume == 50; } },
        { Key::m, [&] { return model->muted(); } },
        { Key::a, [&] { return model->rx().receiveMuted(); } },
        { Key::r, [&] { return model->notice() == "Nothing to record yet. Record starts when a phone plays here."; } },
        // The known-muted TV is unmuted, the other one muted.
        { Key::k, [&] { return !phone("10.0.0.2").muted && phone("10.0.0.3").muted; } },
        { Key::s, [&] { return model->notice() == "Stopped all speakers."; } },
        { Key::t, [&] { return model->notice() == "Start the desktop sound, or let a phone play on this desktop, then hold the talk key."; } },
    };
    for (const auto& c : cases) {
        tap(c.key);
        EXPECT_TRUE(c.happened()) << static_cast<int>(c.key);
    }
}
