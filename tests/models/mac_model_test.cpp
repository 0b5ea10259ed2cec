/*
 * Feeds a MacModel control messages, discovered devices and stored settings, and checks the phone
 * states, song pool, links and notices that come out. Most tests share a model whose discovery is
 * running but whose start() has not been called; the settings and login tests build their own
 * fixture, because what they store must be in place before makeModel(). Messages go straight to
 * handleControl(), except in the flood test, which sends encoded packets through handlePacket()
 * and a bounded hand-over. Time is virtual and moves where a test advances it, so expiries and
 * delayed checks can be tested to the millisecond. Where a test replaces the model, the fixture's
 * settings and clock carry over.
 */
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "platform/bounded_hand_off.h"
#include "support/model_fixture.h"
#include "wire/control_datagram.h"
#include "wire/control_type.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ModelFixture;

namespace {

class MacModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = fixture.makeModel();
        // Starts the browser alone, so that fixture.discover() reaches the model; tests that need
        // the rest running call model->start() themselves.
        model->discovery().start();
    }

    // at() throws for an unknown host, so a missing phone fails the test instead of reading as an
    // empty state. The reference belongs to the current model: don't hold it across a reassignment
    // of model.
    const PhoneState& phone(const std::string& host) { return model->phones().at(host); }

    // Declared before the model, so that at the end the model is released first, while the
    // services it was built on still exist.
    ModelFixture fixture;
    std::shared_ptr<MacModel> model;
};

} // namespace

TEST_F(MacModelTest, PhoneMessagesChangeOnlyWhatTheirRowAllows)
{
    // The comma-separated pieces are judged one by one, so a bad piece does not spoil its
    // neighbour: "playing,loud" still sets playing, and "PLAYING,+7" loses the state word, which
    // must be lower case, but keeps volume 7. In hostInfo the room is everything after the first
    // bar, hence "a|b" from "80,1|a|b".
    const struct {
        ControlType type;
        std::string text;
        // An empty optional means that the phone has not reported the value, which is not the same
        // as a reported false or 0. Charging has no such third state and starts as false.
        std::optional<bool> playing;
        std::optional<int64_t> volume;
        std::optional<int64_t> battery;
        bool charging;
        std::string room;
        std::string title;
    } cases[] = {
        // type, text, playing, volume, battery, charging, room, title (from a fresh phone)
        { ControlType::playbackStatus, "paused", false, {}, {}, false, "", "" },
        { ControlType::playbackStatus, ",35", {}, 35, {}, false, "", "" },
        { ControlType::playbackStatus, "playing,loud", true, {}, {}, false, "", "" },
        { ControlType::playbackStatus, "playing,250", true, 250, {}, false, "", "" }, // reported volumes are not range checked
        { ControlType::playbackStatus, "PLAYING,+7", {}, 7, {}, false, "", "" },
        { ControlType::hostInfo, "80,1|den", {}, {}, 80, true, "den", "" },
        { ControlType::hostInfo, "80", {}, {}, 80, false, "", "" },
        { ControlType::hostInfo, "80,1|a|b", {}, {}, 80, true, "a|b", "" },
        { ControlType::hostInfo, ",,55,,1", {}, {}, 55, true, "", "" }, // empty pieces are dropped
        { ControlType::hostInfo, "x,1|", {}, {}, {}, true, "", "" },
        { ControlType::title, "Song \u00e9", {}, {}, {}, false, "", "Song \u00e9" },
        { ControlType::capabilities, "1|m|1|ab12", {}, {}, {}, false, "", "" }, // no sync layer: only heard
    };
    for (const auto& c : cases) {
        const std::string host = "10.0.0.9";
        // The clock moves on after the model was built, so the check of heard below passes only if
        // this message stamped the phone.
        fixture.time.advance(1s);
        model->handleControl(c.type, c.text, host, 8765);
        // Taken again for each case, as the entry goes away with the model that is replaced at the
        // end of the round.
        const PhoneState& state = phone(host);
        EXPECT_EQ(state.playing, c.playing) << c.text;
        EXPECT_EQ(state.volume, c.volume) << c.text;
        EXPECT_EQ(state.battery, c.battery) << c.text;
        EXPECT_EQ(state.charging, c.charging) << c.text;
        EXPECT_EQ(state.room, c.room) << c.text;
        EXPECT_EQ(state.title, c.title) << c.text;
        EXPECT_EQ(state.heard, fixture.time.now()) << c.text;
        model = fixture.makeModel(); // next case starts from a fresh model
        model->discovery().start();
    }
}

TEST_F(MacModelTest, SongPoolAddsRetitlesRemovesAndStopsAtSixHundred)
{
    model->handleControl(ControlType::poolSong, "s1|  First \t", "10.0.0.2", 8765);
    model->handleControl(ControlType::poolSong, "s1|First", "10.0.0.3", 8765); // same id, other phone: another song
    model->handleControl(ControlType::poolSong, "s1|Renamed", "10.0.0.2", 8765);
    model->handleControl(ControlType::poolSong, "no bar", "10.0.0.4", 8765);
    // A title of blanks only is refused, and so is the empty id on the next line; the pool stays
    // at two songs.
    model->handleControl(ControlType::poolSong, "s2|   ", "10.0.0.2", 8765);
    model->handleControl(ControlType::poolSong, "|title", "10.0.0.2", 8765);
    ASSERT_EQ(model->songs().size(), 2u);
    EXPECT_EQ(model->songs()[0], (PoolSong { "10.0.0.2", "s1", "Renamed" }));
    EXPECT_EQ(model->songs()[1].owner, "10.0.0.3");
    EXPECT_TRUE(model->phones().count("10.0.0.4")); // a useless message still makes a known phone

    // Removal goes by the sender too: both phones hold an "s1", and only the entry of the one that
    // asks is taken out.
    model->handleControl(ControlType::poolRemove, "s1", "10.0.0.3", 8765);
    ASSERT_EQ(model->songs().size(), 1u);
    EXPECT_EQ(model->songs()[0].owner, "10.0.0.2");

    // One song is already held, so kMaxPoolSongs - 1 of these find room and the rest are turned
    // away.
    for (int i = 0; i < 700; ++i)
        model->handleControl(ControlType::poolSong, "id" + std::to_string(i) + "|t", "10.0.0.5", 8765);
    EXPECT_EQ(model->songs().size(), MacModel::kMaxPoolSongs);
    // A full pool also refuses a new title for a song it already holds. That the old song is still
    // at the front shows that nothing was pushed out to make room.
    model->handleControl(ControlType::poolSong, "s1|Retitle while full", "10.0.0.2", 8765);
    EXPECT_EQ(model->songs()[0].title, "Renamed");
}

TEST_F(MacModelTest, RoomMessagesActOnlyWhileRoomsAreOn)
{
    // With rooms off, the three room messages leave likes, announcement and lyric untouched,
    // though their sender is still recorded as a phone.
    model->handleControl(ControlType::like, "10.0.0.2|abc123", "10.0.0.7", 8765);
    model->handleControl(ControlType::announcement, "Cake!", "10.0.0.7", 8765);
    model->handleControl(ControlType::lyric, "la la", "10.0.0.7", 8765);
    EXPECT_TRUE(model->likes().empty());
    EXPECT_EQ(model->announcement(), "");
    EXPECT_EQ(model->lyric(), "");
    EXPECT_TRUE(model->phones().count("10.0.0.7"));

    // Set on the fixture while the model is running: the flag has to take effect without building
    // a new model.
    fixture.settings.setText("eco_flags", "Rooms");
    model->handleControl(ControlType::like, "10.0.0.2|abc123", "10.0.0.7", 8765);
    model->handleControl(ControlType::like, "10.0.0.2|abc123", "10.0.0.8", 8765);
    // Without a bar the text is not taken as a song key, so likes keeps its single entry.
    model->handleControl(ControlType::like, "no bar", "10.0.0.8", 8765);
    model->handleControl(ControlType::announcement, "Cake!", "10.0.0.7", 8765);
    model->handleControl(ControlType::lyric, "la la", "10.0.0.7", 8765);
    EXPECT_EQ(model->likes().at("10.0.0.2|abc123"), (std::set<std::string> { "10.0.0.7", "10.0.0.8" }));
    EXPECT_EQ(model->likes().size(), 1u);
    model->handleControl(ControlType::like, "10.0.0.2|abc123", "10.0.0.7", 8765);
    model->handleControl(ControlType::like, "10.0.0.2|abc123", "10.0.0.8", 8765);
    EXPECT_TRUE(model->likes().at("10.0.0.2|abc123").empty()); // an emptied set stays
    EXPECT_EQ(model->announcement(), "Cake!");
    EXPECT_EQ(model->lyric(), "la la");
}

TEST_F(MacModelTest, AutoDjModeIsTakenInAnyCaseAndOtherWordsAreIgnored)
{
    model->handleControl(ControlType::autoDj, "ShUfFlE", "10.0.0.2", 8765);
    // The mode is stored in lower case, whatever case the phone used.
    EXPECT_EQ(model->dj(), "shuffle");
    model->handleControl(ControlType::autoDj, "random", "10.0.0.2", 8765);
    // The word has to match as a whole: the leading blank is enough for it to be ignored, and the
    // mode stays "shuffle".
    model->handleControl(ControlType::autoDj, " order", "10.0.0.2", 8765);
    EXPECT_EQ(model->dj(), "shuffle");
}

TEST_F(MacModelTest, AnswersCountOnlyFromAnInvitedPhone)
{
    // Never invited: declining first does not open the way to accepting.
    fixture.discover("Phone A", "10.0.0.2", 8765, { { "name", "Ann" } });
    // The link is idle, so there is no invitation to decline: neither the link nor the notice
    // changes.
    model->handleControl(ControlType::decline, "", "10.0.0.2", 8765);
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::idle);
    EXPECT_EQ(model->notice(), std::nullopt);
    // Separates the two messages in time, so that heard can be seen to come from the ignored
    // accept and not from the earlier decline.
    fixture.time.advance(1s);
    model->handleControl(ControlType::accept, "", "10.0.0.2", 8765);
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::idle);
    EXPECT_EQ(model->phones().at("10.0.0.2").heard, fixture.time.now()); // still heard

    // Invited: it may decline, change its mind and stop.
    model->invite(model->discovery().devices().front(), "music");
    // The invitation has taken the link out of idle, so the same message now counts. The notice
    // uses the advertised name "Ann", not the address.
    model->handleControl(ControlType::decline, "", "10.0.0.2", 8765);
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::declined);
    EXPECT_EQ(model->notice(), "Ann said not now.");
    // Declining leaves the invitation open, so a later accept still leads to playing. Stopping,
    // below, goes back to idle and closes it.
    model->handleControl(ControlType::accept, "", "10.0.0.2", 8765);
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::playing);
    model->handleControl(ControlType::stopSending, "", "10.0.0.2", 8765);
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::idle);
    EXPECT_EQ(model->notice(), "Ann stopped playing.");
    model->handleControl(ControlType::accept, "", "10.0.0.2", 8765); // stopped: no longer invited
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::idle);
    // This host was not discovered, so the notice has only its address to show. The notice appears
    // even though there was no link to stop.
    model->handleControl(ControlType::stopSending, "", "10.0.0.9", 8765);
    EXPECT_EQ(model->notice(), "10.0.0.9 stopped playing.");
}

// The receiver model's partners: its lookups see the main model's browser, its notices show on
// the main model's line, its answers leave through the main model's transport, and its own
// advertisement stays off the phone list, also under a name a collision gave it.
TEST_F(MacModelTest, TheReceiverModelWorksThroughTheMainModel)
{
    fixture.discover("Phone-1", "10.0.0.9", 8765, { { "name", "Kitchen" } });
    EXPECT_EQ(model->rx().displayName("10.0.0.9"), "Kitchen");
    model->rx().accept(IncomingRequest { "10.0.0.9", 9100, "Kitchen", "music", fixture.time.now() }, false);
    EXPECT_EQ(model->notice(), "Kitchen is playing on this desktop.");
    // The answer goes out twice, first to 9100, the port named in the request, and then to 8765.
    // The vectors are compared in order, so swapping the two sends would fail here.
    std::vector<uint16_t> ports;
    for (const auto& answer : fixture.transport->sentControl(ControlType::accept))
        ports.push_back(answer.port);
    EXPECT_EQ(ports, (std::vector<uint16_t> { 9100, 8765 }));

    model->rx().startAdvertising(8765);
    const std::string published = fixture.dnsSd.publications().at(0).name;
    // Plays the part of the DNS-SD service renaming the advertisement after a collision. The model
    // has to go by the confirmed name from here on, or it would list itself as a phone below.
    ASSERT_TRUE(fixture.dnsSd.confirmPublication(published, published + " #2"));
    fixture.discover(published + " #2", "10.0.0.1");
    // The one device is Phone-1 from the start of the test; the desktop's own advertisement has
    // not been added.
    EXPECT_EQ(model->discovery().devices().size(), 1u);
}

// Without the Avahi daemon the user hears why no phone appears, once; when it comes up, phones
// are found and the desktop is advertised again without a restart.
TEST_F(MacModelTest, ALostDnsSdServiceIsToldOnceAndEverythingResumesWhenItIsBack)
{
    const std::string discoveryOff =
        "Phone discovery is off: the Avahi daemon is not running. Start it with: sudo systemctl start avahi-daemon";
    // SetUp() started discovery only. The whole model is started here because the test also
    // follows the receiver's advertisement.
    model->start();
    fixture.dnsSd.setReachable(false);
    EXPECT_EQ(model->notice(), discoveryOff);
    EXPECT_FALSE(model->discovery().serviceReachable());
    EXPECT_FALSE(model->rx().serviceReachable());
    EXPECT_FALSE(model->rx().advertising());

    // Other news while it stays away does not bring the notice back.
    fixture.time.advance(MacModel::kNoticeLifetime);
    // The first notice has to be gone before the next step, or a repeated one could not be told
    // from the one still showing.
    ASSERT_EQ(model->notice(), std::nullopt);
    fixture.dnsSd.disappear("Phone-0"); // a discovery change of its own
    EXPECT_EQ(model->notice(), std::nullopt);

    fixture.dnsSd.setReachable(true);
    // The return is silent: recovery shows no notice of its own.
    EXPECT_EQ(model->notice(), std::nullopt);
    EXPECT_TRUE(model->discovery().serviceReachable());
    EXPECT_TRUE(model->rx().serviceReachable());
    const std::string own = model->rx().ownServiceName();
    // The new advertisement has to be confirmed under its name before advertising() is checked.
    ASSERT_TRUE(fixture.dnsSd.confirmPublication(own, own));
    EXPECT_TRUE(model->rx().advertising());
    fixture.discover("Phone-1", "10.0.0.9");
    EXPECT_EQ(model->discovery().devices().size(), 1u);

    // Lost again later: told again.
    fixture.dnsSd.setReachable(false);
    // "Once" holds for each outage, not for the life of the model: the recovery in between makes
    // the next loss news again.
    EXPECT_EQ(model->notice(), discoveryOff);
    // Phones found before the loss are dropped with the service, as nothing would report their
    // leaving any more.
    EXPECT_TRUE(model->discovery().devices().empty());
}

TEST_F(MacModelTest, NoticeClearsSixSecondsAfterTheLatestOne)
{
    // Shown at 0 s, so due to clear at 6 s; the second, shown at 4 s, is due at 10 s. A clearing
    // that did not check which notice it belongs to would wipe the second one at 6 s.
    model->show("first");
    fixture.time.advance(4s);
    model->show("second");
    fixture.time.advance(5s); // 9 s: the first notice's clearing must not hit the second
    EXPECT_EQ(model->notice(), "second");
    fixture.time.advance(1s);
    EXPECT_EQ(model->notice(), std::nullopt);

    // A burst of notices keeps one clearing waiting, for the last of them.
    const size_t pending = fixture.time.pendingCount();
    // If each notice left its own clearing behind, about 1,000 would be waiting after this loop.
    for (int i = 0; i < 1000; ++i) {
        model->show("burst " + std::to_string(i));
        fixture.time.advance(1ms);
    }
    EXPECT_EQ(fixture.time.pendingCount(), pending + 1);
    // The loop already advanced 1 ms after the last notice, so this makes 5,999 ms; the next
    // single millisecond completes the six seconds.
    fixture.time.advance(5998ms); // 6 s after the last one, less 1 ms
    EXPECT_EQ(model->notice(), "burst 999");
    fixture.time.advance(1ms);
    EXPECT_EQ(model->notice(), std::nullopt);
}

TEST_F(MacModelTest, AFloodOfSendersCostsTheMainQueueABoundedBacklogAndLeavesNoTrace)
{
    // The test brings its own hand-over, put into the intake in place of the model's, so that it
    // can read waiting() and dropped().
    auto toMain = std::make_shared<BoundedHandOff>(fixture.time.main(), fixture.time, MacModel::kIntakeCapacity,
                                                   MacModel::kIntakeBatch, "test");
    MacModel::Intake intake = model->intake();
    intake.toMain = toMain;
    const auto packet = [&](const std::vector<uint8_t>& bytes, const std::string& host) {
        MacModel::handlePacket(bytes, host, 8765, intake);
    };
    // Sent while the queue is still empty, so it is sure of a place; behind the flood it could be
    // among the dropped.
    packet(ControlDatagram::encode(toByte(ControlType::hostInfo), "80,1|kitchen"), "10.0.0.1");

    // Each round, 1,000 senders send a message that changes nothing and a stray audio datagram
    // (an implicit request each): more than the hand-over holds.
    const std::vector<uint8_t> noEffect = ControlDatagram::encode(toByte(ControlType::capabilities), "x");
    const std::vector<uint8_t> audio(100, 0x5A);
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 1000; ++i) {
            const std::string host = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
            packet(noEffect, host);
            packet(audio, host);
        }
        // A round offers 2,000 packets, but the backlog stops at exactly kIntakeCapacity and the
        // surplus is dropped.
        EXPECT_EQ(toMain->waiting(), MacModel::kIntakeCapacity);
        EXPECT_EQ(fixture.time.pendingCount(), 1u); // one drain, whatever the backlog
        // Long enough for the backlog to be worked off in batches, so each round starts with an
        // empty queue.
        fixture.time.advance(2s);
        EXPECT_EQ(toMain->waiting(), 0u);
    }
    EXPECT_GT(toMain->dropped(), 0u);
    // What the real phone said is kept; the senders that said nothing are gone again.
    ASSERT_TRUE(model->phones().count("10.0.0.1"));
    EXPECT_EQ(phone("10.0.0.1").battery, 80);
    // A loose bound on purpose: some recent silent senders may remain, but not the thousand that
    // wrote.
    EXPECT_LT(model->phones().size(), 64u);
    // Stray audio counts as a request to play, so this list needs a limit of its own.
    EXPECT_EQ(model->rx().incoming().size(), ReceiverModel::kMaxPending);
}

TEST(MacModelSettings, FlagsMustBeFlagsAndSelectionIsRestored)
{
    ModelFixture fixture;
    // Text is not a flag, even if it reads like one: micEnabled falls back to its default, true.
    // The real false on the next line is honoured.
    fixture.settings.setText("micEnabled", "no");
    fixture.settings.setFlag("hotkeysEnabled", false);
    fixture.settings.setTextList("selectedPhones", { "Kitchen", "Phone (AB-1)" });
    auto model = fixture.makeModel();
    EXPECT_TRUE(model->micEnabled());
    EXPECT_FALSE(model->hotkeysEnabled());
    EXPECT_EQ(model->selectedNames(), (std::set<std::string> { "Kitchen", "Phone (AB-1)" }));
    model->setMicEnabled(false);
    // The setter writes through to the settings, replacing the text that was stored there.
    EXPECT_EQ(fixture.settings.flag("micEnabled"), false);
}

// A value of the wrong type reads as its default and is told once, naming the key and what it
// should be: at start for what the models read then, a second later for a hand edit.
TEST(MacModelSettings, WrongTypesAreToldOnceInTheNoticeAndOnTheEcho)
{
    ModelFixture fixture;
    fixture.settings.setRaw("micEnabled", "no");
    fixture.settings.setRaw("rx.delay", 12.5);
    auto model = fixture.makeModel();
    std::vector<std::string> echoed;
    // Has to be set before start(), which is where the two wrong values are told.
    model->setSettingsEcho([&](const std::string& text) { echoed.push_back(text); });
    model->start();
    ASSERT_EQ(echoed.size(), 2u);
    EXPECT_EQ(echoed[0], "The setting \"micEnabled\" holds \"no\" where Quillon expects true or false: it uses the "
                         "default until the setting is changed.");
    EXPECT_NE(echoed[1].find("\"rx.delay\" holds 12.5 where Quillon expects a whole number"), std::string::npos);
    // Both messages share one notice, joined by a space; a notice for each would leave only the
    // later one visible.
    EXPECT_EQ(model->notice(), echoed[0] + " " + echoed[1]);

    fixture.settings.editOutside("rx.gain", { 1 });
    // The elements are fine here and the length is wrong: four numbers where five are expected.
    fixture.settings.editOutside("rx.eq", { 1, 2, 3, 4 });
    fixture.time.advance(1s);
    ASSERT_EQ(echoed.size(), 4u);
    // rx.eq is told first although rx.gain was edited first, so the messages do not follow the
    // order of the edits.
    EXPECT_NE(echoed[2].find("\"rx.eq\" holds [1,2,3,4] where Quillon expects a list of 5 numbers"), std::string::npos);
    EXPECT_NE(echoed[3].find("\"rx.gain\" holds [1] where Quillon expects a number"), std::string::npos);

    // Read again and again, the same values say nothing more; the stored ones stay as written.
    fixture.settings.editOutside("rx.dnd", true);
    // A valid edit and then a write by the model itself both give the settings a reason to be read
    // again; the count must stay at four.
    fixture.time.advance(3s);
    model->rx().setDnd(false);
    EXPECT_EQ(echoed.size(), 4u);
    // Falling back to the default does not write it: the user's own value stays in the settings to
    // be corrected.
    EXPECT_EQ(fixture.settings.raw("rx.delay"), 12.5);
    EXPECT_EQ(fixture.settings.raw("micEnabled"), "no");
    // 12.5 is rejected outright rather than cut to 12, so the delay is the default of 40.
    EXPECT_EQ(model->rx().delayMs(), 40);
}

TEST_F(MacModelTest, CommandTargetsPreferPlayingThenTickedThenEveryPhone)
{
    EXPECT_TRUE(model->commandTargets().empty());
    fixture.discover("a", "10.0.0.2", 8765, { { "name", "Ann" } });
    fixture.discover("b", "10.0.0.3", 8765, { { "name", "Bob" } });
    fixture.discover("c", "10.0.0.4", 8765, { { "name", "Cy" } });
    // Nobody plays and nothing is ticked, so the command goes to all the discovered phones.
    EXPECT_EQ(model->commandTargets(), (std::vector<std::string> { "10.0.0.2", "10.0.0.3", "10.0.0.4" }));

    fixture.settings.setTextList("selectedPhones", { "Bob", "Cy" });
    // The ticked names are read when a model is built, so the change needs a new one, and the
    // phones are announced to it again.
    model = fixture.makeModel();
    model->discovery().start();
    fixture.discover("a", "10.0.0.2", 8765, { { "name", "Ann" } });
    fixture.discover("b", "10.0.0.3", 8765, { { "name", "Bob" } });
    fixture.discover("c", "10.0.0.4", 8765, { { "name", "Cy" } });
    EXPECT_EQ(model->commandTargets(), (std::vector<std::string> { "10.0.0.3", "10.0.0.4" }));

    model->handleControl(ControlType::accept, "", "10.0.0.2", 8765); // never invited: not playing
    EXPECT_EQ(model->commandTargets(), (std::vector<std::string> { "10.0.0.3", "10.0.0.4" }));
    model->invite(model->discovery().devices().front(), "music");
    model->handleControl(ControlType::decline, "", "10.0.0.2", 8765); // declined, then accepted
    model->handleControl(ControlType::accept, "", "10.0.0.2", 8765);
    // Ann is not ticked, yet is the only target: one playing phone is enough to set the ticks
    // aside.
    EXPECT_EQ(model->commandTargets(), (std::vector<std::string> { "10.0.0.2" }));
}

TEST_F(MacModelTest, CommandsRecordTheirExpectedResultAtOnce)
{
    // The phone is unknown until now; sending the command creates its entry, and an unreported
    // state is treated as playing.
    model->sendCommand("play_pause_toggle", std::vector<std::string> { "10.0.0.2" });
    EXPECT_EQ(phone("10.0.0.2").playing, false); // never reported: "pause" goes out
    // The state was assumed by the desktop, so it must not count as a sign of life from the phone.
    EXPECT_EQ(phone("10.0.0.2").heard, kDistantPast);
    model->sendCommand("play_pause_toggle", std::vector<std::string> { "10.0.0.2" });
    EXPECT_EQ(phone("10.0.0.2").playing, true);

    // A step is 10, and an unknown volume counts as 50: up gives 60, down gives 40. The result is
    // held within 0 to 100, so 95 goes to 100 and 5 to 0.
    const struct {
        std::optional<int64_t> before;
        std::string word;
        int64_t after;
    } volumes[] = { { {}, "vup", 60 }, { {}, "vdown", 40 }, { 95, "vup", 100 }, { 5, "vdown", 0 } };
    for (const auto& v : volumes) {
        model = fixture.makeModel();
        // The empty piece before the comma leaves the playing state alone and reports the volume
        // only.
        if (v.before)
            model->handleControl(ControlType::playbackStatus, "," + std::to_string(*v.before), "10.0.0.3", 8765);
        model->sendCommand(v.word, std::vector<std::string> { "10.0.0.3" });
        EXPECT_EQ(phone("10.0.0.3").volume, v.after) << v.word;
    }

    model->sendCommand("next", std::vector<std::string> {});
    EXPECT_FALSE(model->phones().count("10.0.0.9"));

    // Volumes set from the desktop are limited to 0 to 100, unlike the ones a phone reports.
    model->setVolume(150, "10.0.0.4");
    EXPECT_EQ(phone("10.0.0.4").volume, 100);
    model->setVolume(-5, "10.0.0.4");
    EXPECT_EQ(phone("10.0.0.4").volume, 0);

    model->toggleTVMute("10.0.0.5");
    EXPECT_TRUE(phone("10.0.0.5").muted);
    model->toggleTVMute("10.0.0.5");
    EXPECT_FALSE(phone("10.0.0.5").muted);
    model->sendTVCommand("display:karaoke", "10.0.0.6");
    EXPECT_FALSE(model->phones().count("10.0.0.6")); // other TV commands touch no state
}

TEST_F(MacModelTest, TvsAreTheDiscoveredPhonesWithPlatformTv)
{
    fixture.discover("tv", "10.0.0.2", 8765, { { "name", "Lounge" }, { "platform", "TV" } });
    fixture.discover("ph", "10.0.0.3", 8765, { { "name", "Ann" }, { "platform", "ios" } });
    ASSERT_EQ(model->tvDevices().size(), 1u);
    EXPECT_EQ(model->tvDevices()[0].host, "10.0.0.2");
    // The list is ordered by name, not by arrival: the TV "Lounge" was found first but comes after
    // "Ann".
    EXPECT_FALSE(model->isTV(model->discovery().devices()[0])); // "Ann" sorts first
}

TEST(MacModelLoginItem, ReadsTheItemAtConstructionAndReportsAFailedChange)
{
    ModelFixture fixture;
    // Enabled before the model is built, because the model reads the item in its constructor. An
    // empty result means success.
    ASSERT_EQ(fixture.loginItem.setEnabled(true), std::nullopt);
    auto model = fixture.makeModel();
    EXPECT_TRUE(model->launchAtLogin());
    model->setLaunchAtLogin(false);
    EXPECT_FALSE(model->launchAtLogin());
    EXPECT_EQ(model->notice(), std::nullopt);

    // A directory now occupies the path of the autostart entry, so the file cannot be written and
    // enabling fails.
    std::filesystem::create_directories(fixture.home.path() / "autostart" / "quillon.desktop"); // not a file
    model->setLaunchAtLogin(true);
    EXPECT_EQ(model->notice(), "Could not change the login setting.");
    // After the failure the model still says off, matching what is on disk instead of what was
    // asked for.
    EXPECT_FALSE(model->launchAtLogin());
}
