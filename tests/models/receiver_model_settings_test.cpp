/*
 * Checks how the receiver model reads its settings, clamps them, stores them and hands them on to
 * its mixer. Raw values go into the fixture's store and a new model built over it stands for a
 * start-up; an outside edit followed by reloadSettings stands for a change while running. The
 * helpers look the model up at call time, so once it is replaced they reach the new model and its
 * mixer.
 */
#include "models/receiver_test.h"

#include <functional>

using namespace quillon;
using quillon::test::ReceiverTest;

namespace {

class ReceiverSettings : public ReceiverTest {
protected:
    // Whether the mixer's noise gate lets a -60 dB signal through (its gate opens or closes
    // within one render of the monitor peer, which plays exactly what it is given).
    bool gatePassesQuietSound()
    {
        // A peer left from an earlier check would bring its buffered sound and gate position
        // along, so the measurement starts without one.
        mixer().remove(MacReceiver::kLocalKey);
        mixer().pushLocal(std::vector<float>(960, 0.001f), "");
        std::vector<float> out(480);
        mixer().render("", out.data(), 480);
        float gate = 0;
        mixer().withPeer(MacReceiver::kLocalKey, [&](RxPeer& peer) { gate = peer.gateGain; });
        mixer().remove(MacReceiver::kLocalKey);
        // A gate still on its way open, say at 0.9, counts as closed; just full gain passes.
        return gate == 1.0f;
    }
};

} // namespace

TEST_F(ReceiverSettings, EmptyStoreGivesTheDefaults)
{
    EXPECT_EQ(rx().outputUID(), "");
    EXPECT_FALSE(rx().dnd());
    EXPECT_TRUE(rx().notify());
    EXPECT_FALSE(rx().recordAll());
    EXPECT_EQ(rx().delayMs(), 40);
    EXPECT_EQ(mixer().delayMs(), 40);
    EXPECT_FALSE(rx().gateOn());
    EXPECT_EQ(rx().gateDb(), -50);
    EXPECT_TRUE(gatePassesQuietSound()); // the gate is off, not at -50 dB
    EXPECT_EQ(rx().voice(), VoiceSettings {});
    EXPECT_TRUE(rx().trusted().empty());
    EXPECT_TRUE(rx().blocked().empty());
    EXPECT_FALSE(rx().receiveMuted());
    EXPECT_FALSE(rx().monitor());
    EXPECT_FALSE(rx().advertising());
}

// Tolerance differs by setting. The delay takes whole numbers, 60.0 included, while 12.5 and "60"
// give the default 40. The gain also takes text, so "30" is read and clamped to 24. The equaliser
// needs five numbers: four, or a text among five, leave it flat, whereas 50 and -13 are merely
// clamped to 12 and -12. Look names must match in case, and a list with a non-text entry reads as
// empty.
TEST_F(ReceiverSettings, StoredValuesReadBackByTheirOwnRules)
{
    const struct {
        const char* key;
        nlohmann::json stored;
        std::function<void(ReceiverModel&, MacReceiver&)> check;
    } cases[] = {
        // Out of range: read, shown and used within it.
        { "rx.delay", 5, [](auto& rx, auto& mixer) { EXPECT_EQ(rx.delayMs(), 10); EXPECT_EQ(mixer.delayMs(), 10); } },
        { "rx.delay", 900, [](auto& rx, auto& mixer) { EXPECT_EQ(rx.delayMs(), 400); EXPECT_EQ(mixer.delayMs(), 400); } },
        { "rx.eq", { 50, -13, 12, -12, 0.5 }, [](auto& rx, auto&) { EXPECT_EQ(rx.voice().eq, (std::array<float, 5> { 12, -12, 12, -12, 0.5f })); } },
        { "rx.gain", -100, [](auto& rx, auto&) { EXPECT_EQ(rx.voice().gainDb, -24.0f); } },
        { "rx.gain", "30", [](auto& rx, auto&) { EXPECT_EQ(rx.voice().gainDb, 24.0f); } },
        { "rx.delay", 12.5, [](auto& rx, auto& mixer) { EXPECT_EQ(rx.delayMs(), 40); EXPECT_EQ(mixer.delayMs(), 40); } },
        { "rx.delay", 60.0, [](auto& rx, auto&) { EXPECT_EQ(rx.delayMs(), 60); } },
        { "rx.delay", "60", [](auto& rx, auto&) { EXPECT_EQ(rx.delayMs(), 40); } },
        { "rx.eq", { 1, 2, 3, 4 }, [](auto& rx, auto&) { EXPECT_EQ(rx.voice().eq, (std::array<float, 5> {})); } },
        { "rx.eq", { 1, 2, "3", 4, 5 }, [](auto& rx, auto&) { EXPECT_EQ(rx.voice().eq, (std::array<float, 5> {})); } },
        { "rx.eq", { 1, -2.5, 3, 4, 5 }, [](auto& rx, auto&) { EXPECT_EQ(rx.voice().eq, (std::array<float, 5> { 1, -2.5f, 3, 4, 5 })); } },
        { "rx.look", "Hall", [](auto& rx, auto&) { EXPECT_EQ(rx.voice().look, VoiceLook::hall); } },
        { "rx.look", "hall", [](auto& rx, auto&) { EXPECT_EQ(rx.voice().look, VoiceLook::natural); } },
        { "rx.gain", "3.5", [](auto& rx, auto&) { EXPECT_EQ(rx.voice().gainDb, 3.5f); } },
        { "rx.notify", "no", [](auto& rx, auto&) { EXPECT_TRUE(rx.notify()); } },
        { "rx.notify", 0, [](auto& rx, auto&) { EXPECT_TRUE(rx.notify()); } },
        { "rx.notify", false, [](auto& rx, auto&) { EXPECT_FALSE(rx.notify()); } },
        { "rx.dnd", "yes", [](auto& rx, auto&) { EXPECT_TRUE(rx.dnd()); } },
        { "rx.recordAll", 1, [](auto& rx, auto&) { EXPECT_TRUE(rx.recordAll()); } },
        { "rx.gateDb", "-30", [](auto& rx, auto&) { EXPECT_EQ(rx.gateDb(), -50); } },
        { "rx.trusted", { "Bob", 7 }, [](auto& rx, auto&) { EXPECT_TRUE(rx.trusted().empty()); } },
        { "rx.blocked", { "Bob", "Ann" }, [](auto& rx, auto&) { EXPECT_EQ(rx.blocked(), (std::vector<std::string> { "Bob", "Ann" })); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.dump());
        fixture.settings.setRaw(c.key, c.stored);
        model = makeModel();
        c.check(rx(), mixer());
        EXPECT_EQ(fixture.settings.raw(c.key), c.stored) << "reading writes nothing back";
        // Without this the key would carry over into the following rows, which expect the rest of
        // the store at its defaults.
        fixture.settings.remove(c.key);
    }
}

// Switch and threshold are separate keys: turning the gate off must leave the -50 in place, in the
// model and in the store. The probe is at -60 dB, so a gate at -50 shuts it out and one at -70
// lets it by.
TEST_F(ReceiverSettings, GateOffKeepsItsThresholdForTheNextOn)
{
    fixture.settings.setRaw("rx.gateOn", true);
    fixture.settings.setRaw("rx.gateDb", -50.0);
    model = makeModel();
    EXPECT_FALSE(gatePassesQuietSound());

    rx().setGateOn(false);
    EXPECT_TRUE(gatePassesQuietSound());
    EXPECT_EQ(rx().gateDb(), -50);
    EXPECT_EQ(fixture.settings.raw("rx.gateDb"), -50.0);
    EXPECT_EQ(fixture.settings.raw("rx.gateOn"), false);

    rx().setGateDb(-70); // below the signal: on again, it passes
    rx().setGateOn(true);
    EXPECT_TRUE(gatePassesQuietSound());
    rx().setGateDb(-50);
    EXPECT_FALSE(gatePassesQuietSound());
}

TEST_F(ReceiverSettings, SettersStoreAndApply)
{
    // The store keeps the 5 as asked while the mixer gets the clamped 10; clamping belongs to use,
    // not to storage.
    rx().setDelayMs(5);
    EXPECT_EQ(fixture.settings.raw("rx.delay"), 5);
    EXPECT_EQ(mixer().delayMs(), 10);
    rx().setDelayMs(250);
    EXPECT_EQ(mixer().delayMs(), 250);

    rx().applyVoice(VoiceSettings { VoiceLook::telephone, { 1, 2, 3, 4, -5.5f }, -3 });
    EXPECT_EQ(fixture.settings.raw("rx.look"), "Telephone");
    // -5.5 has an exact binary form, so the float in the voice equals the double in the JSON; a
    // band of 0.1f would not.
    EXPECT_EQ(fixture.settings.raw("rx.eq"), nlohmann::json({ 1.0, 2.0, 3.0, 4.0, -5.5 }));
    EXPECT_EQ(fixture.settings.raw("rx.gain"), -3.0);
    EXPECT_EQ(makeModel()->voice(), rx().voice());

    rx().setRecordAll(true);
    rx().setDnd(true);
    rx().setNotify(false);
    EXPECT_EQ(fixture.notifier.permissionRequests, 0);
    rx().setNotify(true);
    EXPECT_EQ(fixture.notifier.permissionRequests, 1);
    auto again = makeModel();
    EXPECT_TRUE(again->recordAll());
    EXPECT_TRUE(again->dnd());
    EXPECT_TRUE(again->notify());
    EXPECT_FALSE(again->receiveMuted());
}

TEST_F(ReceiverSettings, ReceiveMuteSilencesTheMixButKeepsThePhones)
{
    admit("10.0.0.2", "Bob");
    rx().setReceiveMuted(true);
    EXPECT_TRUE(rx().receiveMuted());
    // 960 samples cover two renders of 480, so the second still has sound even if the muted one
    // uses up its share.
    mixer().pushLocal(std::vector<float>(960, 0.5f), "");
    std::vector<float> out(480);
    mixer().render("", out.data(), 480);
    EXPECT_EQ(out[300], 0.0f);
    rx().setReceiveMuted(false);
    mixer().render("", out.data(), 480);
    EXPECT_EQ(out[300], 0.5f);
    EXPECT_EQ(activeIps(), (std::vector<std::string> { "10.0.0.2" }));
}

// Duplicates already in the store are not tidied on reading: Bob stays listed twice. Adding a name
// that is present changes nothing, and removing one takes out every entry of it, so one call turns
// Bob, Ann, Bob, Cy into Ann, Cy.
TEST_F(ReceiverSettings, TrustedAndBlockedListsKeepOneEntryPerName)
{
    fixture.settings.setTextList("rx.trusted", { "Bob", "Ann", "Bob" });
    fixture.settings.setTextList("rx.blocked", { "Eve", "Eve", "Mal" });
    model = makeModel();

    rx().setTrusted("Ann", true);
    rx().setTrusted("Cy", true);
    rx().setTrusted("Cy", true);
    EXPECT_EQ(rx().trusted(), (std::vector<std::string> { "Bob", "Ann", "Bob", "Cy" }));
    rx().setTrusted("Bob", false);
    rx().setTrusted("bob", false); // names compare whole, case and all
    EXPECT_EQ(rx().trusted(), (std::vector<std::string> { "Ann", "Cy" }));
    EXPECT_EQ(fixture.settings.textList("rx.trusted"), rx().trusted());

    rx().removeBlocked("Eve");
    EXPECT_EQ(rx().blocked(), (std::vector<std::string> { "Mal" }));
    EXPECT_EQ(fixture.settings.textList("rx.blocked"), rx().blocked());
}

// A headless desktop is set up by editing the settings file while it runs: every edited key
// acts at once, as its setter would, and nothing is written back.
TEST_F(ReceiverSettings, EditsMadeWhileRunningApplyAsTheirSettersWould)
{
    // The payload is the name, a byte of value 1, then the kind. The hex escape ends at the m,
    // which is no hex digit; a kind starting with a to f would be swallowed into it.
    const auto request = [this](const std::string& ip, const std::string& name) {
        rx().handleControl(ControlType::playRequest, name + "\x01music", ip, 8765);
    };
    const struct {
        const char* key;
        nlohmann::json edited;
        // Runs on the new model before the edit, for rows about a change to something already
        // there, such as a pending request or a playing phone.
        std::function<void()> before;
        std::function<void()> check;
    } cases[] = {
        { "rx.trusted", { "Bob" }, nullptr,
          [&] {
              request("10.0.0.2", "Bob");
              EXPECT_EQ(activeIps(), (std::vector<std::string> { "10.0.0.2" }));
          } },
        { "rx.blocked", { "Eve" }, nullptr,
          [&] {
              request("10.0.0.2", "Eve");
              EXPECT_TRUE(pendingIps().empty());
              EXPECT_TRUE(activeIps().empty());
          } },
        { "rx.dnd", true, [&] { request("10.0.0.2", "Ann"); },
          [&] {
              EXPECT_TRUE(pendingIps().empty()); // the pending request is declined at once
              request("10.0.0.3", "Cy");
              EXPECT_TRUE(pendingIps().empty());
          } },
        { "rx.recordAll", true, nullptr,
          [&] {
              admit("10.0.0.2", "Bob");
              // Inside a lambda ASSERT leaves the lambda alone, which is enough to keep the index
              // below from running on an empty list.
              ASSERT_EQ(rx().active().size(), 1u);
              EXPECT_TRUE(rx().active()[0].recording);
          } },
        { "rx.delay", 900,  nullptr,
          [&] {
              EXPECT_EQ(rx().delayMs(), 400);
              EXPECT_EQ(mixer().delayMs(), 400);
          } },
        { "rx.output", "usb", [&] { admit("10.0.0.2", "Bob"); },
          [&] {
              EXPECT_EQ(rx().outputUID(), "usb");
              // Bob was admitted before the edit, so a phone already playing must move to the new
              // output.
              EXPECT_EQ(rx().active().at(0).route, "usb");
          } },
        { "rx.look", "Deep", nullptr, [&] { EXPECT_EQ(rx().voice().look, VoiceLook::deep); } },
        { "rx.eq", { 1, 2, 3, 4, 5 }, nullptr,
          [&] { EXPECT_EQ(rx().voice().eq, (std::array<float, 5> { 1, 2, 3, 4, 5 })); } },
        { "rx.gain", "-6", nullptr, [&] { EXPECT_EQ(rx().voice().gainDb, -6.0f); } }, // read loosely
        { "rx.notify", true, [&] { rx().setNotify(false); },
          [&] {
              EXPECT_TRUE(rx().notify());
              EXPECT_EQ(fixture.notifier.permissionRequests, 1);
          } },
        { "rx.gateOn", true, [&] { EXPECT_TRUE(gatePassesQuietSound()); },
          [&] { EXPECT_FALSE(gatePassesQuietSound()); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.edited.dump());
        // The notifier outlives the model, so its count would otherwise add up over the rows.
        fixture.notifier.permissionRequests = 0;
        model = makeModel();
        // Calling an empty std::function throws, and rows without preparation hold nullptr here.
        if (c.before)
            c.before();
        // Counted after the preparation, which may store something itself through a setter.
        const size_t writes = fixture.settings.writes();
        fixture.settings.editOutside(c.key, c.edited);
        rx().reloadSettings();
        EXPECT_EQ(fixture.settings.writes(), writes);
        c.check();
        fixture.settings.remove(c.key);
    }
}

TEST_F(ReceiverSettings, AnEditToAnUnusableValueReadsAsAtStartUp)
{
    // 120 and Hall are valid and in use first, so ending at 40 and natural shows that an unusable
    // edit brings the default back rather than keeping the last good value.
    fixture.settings.setRaw("rx.delay", 120);
    fixture.settings.setRaw("rx.look", "Hall");
    model = makeModel();
    fixture.settings.editOutside("rx.delay", 12.5);
    fixture.settings.editOutside("rx.look", "hall");
    rx().reloadSettings();
    EXPECT_EQ(rx().delayMs(), 40);
    EXPECT_EQ(mixer().delayMs(), 40);
    EXPECT_EQ(rx().voice().look, VoiceLook::natural);
}
