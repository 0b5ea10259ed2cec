/*
 * Follows a desktop sound stream through its life in a MacModel: start, answers from the phones,
 * changes of the selection, failure and stop. Toggling asks for a capture, and once that runs the
 * ticked phones are invited and their links wait; control messages then move each link on, and the
 * sender's targets follow. The first tests read the model's state, notices and settings, the last
 * ones the datagrams and frames on the wire. Work is queued on virtual time, so results of a start
 * or a capture failure are read after runReady.
 */
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "support/model_fixture.h"
#include "support/recording_transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>
#include <utility>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::FakeMediaKeys;
using quillon::test::ModelFixture;
using quillon::test::RecordingTransport;

namespace {

using Address = std::pair<std::string, uint16_t>;
using Addresses = std::set<Address>;

// Ann advertises port 9000, Bob and Cy 8765; Ann and Bob are ticked.
class MacModelStreaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored before the model is made, so the model begins with this selection; later changes
        // from outside need applySettingsEdits.
        fixture.settings.setTextList("selectedPhones", { "Ann", "Bob" });
        model = fixture.makeModel();
        model->discovery().start();
        fixture.discover("a", "10.0.0.2", 9000, { { "name", "Ann" } });
        fixture.discover("b", "10.0.0.3", 8765, { { "name", "Bob" } });
        fixture.discover("c", "10.0.0.4", 8765, { { "name", "Cy" } });
    }

    // Works as a start only while nothing streams, since the same toggle stops a running stream.
    // After runReady the start has either succeeded or failed, unless completeAtOnce was switched
    // off.
    void startAndRun()
    {
        model->toggleStreaming();
        fixture.time.runReady();
    }

    // What went on the wire: the recording transport of the unit tests, in virtual time.
    RecordingTransport& wire() { return *fixture.transport; }

    // Streams with the capture running: from here on a frame goes to every target each 10 ms.
    void stream()
    {
        startAndRun();
        fixture.systemAudio.deliver(0, 480, { { 2, std::vector<float>(960, 0.25f) } });
    }

    // Where the frames of the next 50 ms go.
    Addresses frameTargets()
    {
        // Drops what was recorded earlier, so that a phone whose link has just ended does not show
        // up through its old frames.
        wire().clear();
        fixture.time.advance(50ms);
        Addresses to;
        for (const auto& frame : wire().sentAudio())
            to.insert({ frame.host, frame.port });
        return to;
    }

    // Where the datagrams of `type` went, with each one's time since `sinceUs`.
    struct Copy {
        std::string host;
        uint16_t port;
        int64_t afterUs;
        bool operator<(const Copy& o) const { return std::tie(host, port, afterUs) < std::tie(o.host, o.port, o.afterUs); }
        bool operator==(const Copy&) const = default;
    };
    // Times are relative, so a test can list them as plain offsets: a datagram sent 300 ms after
    // `sinceUs` has afterUs 300'000. Duplicates stay separate entries and count in comparisons.
    std::multiset<Copy> copies(ControlType type, int64_t sinceUs)
    {
        std::multiset<Copy> sent;
        for (const auto& datagram : wire().sentControl(type))
            sent.insert({ datagram.host, datagram.port, datagram.atUs - sinceUs });
        return sent;
    }

    ModelFixture fixture;
    std::shared_ptr<MacModel> model;
};

} // namespace

// Links are looked up by host address, and a discovered phone that was not ticked, like Cy, reads
// as idle.
TEST_F(MacModelStreaming, StartInvitesTheTickedPhonesAndUnansweredOnesTurnNoAnswer)
{
    startAndRun();
    ASSERT_TRUE(model->isStreaming());
    EXPECT_FALSE(model->needsPermission());
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::waiting);
    EXPECT_EQ(model->linkOf("10.0.0.3"), LinkState::waiting);
    EXPECT_EQ(model->linkOf("10.0.0.4"), LinkState::idle);
    EXPECT_EQ(fixture.mediaKeys.last(), (FakeMediaKeys::NowPlaying { "Desktop sound → phones", true }));

    // Bob answers after 10 s; 20 s later, 30 s after the invitations, Ann's link has run out while
    // his stays. An accept must therefore cancel the waiting limit for its own link only.
    fixture.time.advance(10s);
    model->handleControl(ControlType::accept, "", "10.0.0.3", 8765);
    fixture.time.advance(20s);
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::noAnswer);
    EXPECT_EQ(model->linkOf("10.0.0.3"), LinkState::playing);
    model->handleControl(ControlType::accept, "", "10.0.0.2", 9000); // late acceptance still counts
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::playing);
}

TEST_F(MacModelStreaming, NothingTickedAmongTheDiscoveredStartsNothing)
{
    // The name matches no discovered phone, so the selection is not empty and yet gives nobody to
    // invite. A new model is needed to begin from this changed setting.
    fixture.settings.setTextList("selectedPhones", { "Gone" });
    model = fixture.makeModel();
    model->discovery().start();
    startAndRun();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_EQ(model->notice(), "Tick at least one phone first.");
    // The check for phones comes before the capture is opened, so a refused start leaves no stream
    // behind.
    EXPECT_TRUE(fixture.systemAudio.streams().empty());
}

// Invitations wait for the capture to start, which is why the link map is still empty after the
// failure. The error text from the capture is passed on inside the parentheses of the notice.
TEST_F(MacModelStreaming, FailedCaptureBlamesTheSoundServerAndInvitesNobody)
{
    fixture.systemAudio.startError = "Connection refused";
    startAndRun();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_TRUE(model->needsPermission());
    EXPECT_EQ(model->notice(),
              "Quillon can't record the desktop's sound: the sound server (PulseAudio or PipeWire) is not running or "
              "does not let it record (Connection refused). Start the sound server, then try again.");
    EXPECT_TRUE(model->link().empty());

    // The failure leaves the model not streaming, so the next toggle is a fresh start, and its
    // success also clears needsPermission.
    fixture.systemAudio.startError.reset();
    startAndRun();
    EXPECT_TRUE(model->isStreaming());
    EXPECT_FALSE(model->needsPermission());
}

// Between the request and completeStart the model is neither streaming nor idle. A toggle in that
// gap must not open a second capture, and it does not cancel the first either: the stream still
// comes up once the start completes.
TEST_F(MacModelStreaming, ASecondStartWhileTheCaptureStartsIsIgnored)
{
    fixture.systemAudio.completeAtOnce = false;
    model->toggleStreaming();
    fixture.time.runReady();
    model->toggleStreaming(); // still not streaming: another start
    fixture.time.runReady();
    ASSERT_EQ(fixture.systemAudio.streams().size(), 1u);
    fixture.systemAudio.completeStart(0);
    fixture.time.runReady();
    EXPECT_TRUE(model->isStreaming());
    model->toggleStreaming();
    fixture.time.runReady(); // the capture stops on its own queue
    EXPECT_FALSE(model->isStreaming());
    EXPECT_TRUE(fixture.systemAudio.streams()[0]->stopped);
}

// The visible state is reset within the toggle itself, so it is checked before runReady; only the
// capture's own stop needs the queue. One link is accepted and one declined beforehand, to show
// that both end as idle.
TEST_F(MacModelStreaming, StopEndsEveryLinkAndClearsTheState)
{
    startAndRun();
    model->handleControl(ControlType::accept, "", "10.0.0.2", 9000);
    model->handleControl(ControlType::decline, "", "10.0.0.3", 8765);
    model->toggleStreaming();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_FALSE(model->talking());
    EXPECT_EQ(model->level(), 0.0f);
    for (const auto& [host, state] : model->link())
        EXPECT_EQ(state, LinkState::idle) << host;
    EXPECT_EQ(fixture.mediaKeys.last(), (FakeMediaKeys::NowPlaying { std::nullopt, false }));
    fixture.time.runReady();
    EXPECT_TRUE(fixture.systemAudio.streams()[0]->stopped);
}

TEST_F(MacModelStreaming, CaptureEndingWhileStreamingStopsWithItsReason)
{
    startAndRun();
    // The failure is reported through the queue, so the model learns of it only in the runReady
    // that follows.
    fixture.systemAudio.fail(0, "The sound server went away");
    fixture.time.runReady();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_EQ(model->notice(), "Sound capture stopped: The sound server went away");

    // A late end without a reason must not replace the notice that tells the user why the sound
    // stopped.
    model->captureStopped(std::nullopt); // not streaming any more: nothing happens
    EXPECT_EQ(model->notice(), "Sound capture stopped: The sound server went away");
}

// The order matters here: with the server already known to be lost, the end of the capture gives
// advice on starting it again, and the raw reason "Connection terminated" does not appear. With
// the server still reachable, the reason itself is shown, as in the test before.
TEST_F(MacModelStreaming, CaptureEndedByTheSoundServerGoingSaysHowToStartItAgain)
{
    model->rx().start(0);
    startAndRun();
    ASSERT_TRUE(model->isStreaming());
    // As the platform tells them: the server's loss first, then the end of the capture.
    fixture.audioDevices.setServerReachable(false);
    fixture.systemAudio.fail(0, "Connection terminated");
    fixture.time.runReady();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_EQ(model->notice(), "Sound capture stopped: the sound server (PipeWire or PulseAudio) stopped running. "
                               "Start it with: systemctl --user start pipewire pipewire-pulse (or: pulseaudio "
                               "--start), then play the desktop sound again.");

    fixture.audioDevices.setServerReachable(true);
    fixture.time.runReady();
    startAndRun();
    EXPECT_TRUE(model->isStreaming()) << "the capture starts again";
    // The ended capture stays in the fake's list, so a restart counts as the second stream.
    EXPECT_EQ(fixture.systemAudio.streams().size(), 2u);
}

// The selection and the links are separate: a tick is saved at once, but it creates an invitation
// only during a stream. Ticked beforehand, Cy is invited by the start like the others, so the
// first toggle after it unticks him.
TEST_F(MacModelStreaming, TickingInvitesOnlyWhileStreamingAndUntickingStopsTheLink)
{
    const DiscoveredDevice cy = model->discovery().devices()[2];
    ASSERT_EQ(cy.device, "Cy");
    model->toggleSelection(cy);
    EXPECT_EQ(model->linkOf("10.0.0.4"), LinkState::idle);
    EXPECT_EQ(fixture.settings.textList("selectedPhones"), (std::vector<std::string> { "Ann", "Bob", "Cy" }));

    startAndRun();
    model->toggleSelection(cy); // untick a waiting phone
    EXPECT_EQ(model->linkOf("10.0.0.4"), LinkState::idle);
    model->toggleSelection(cy); // tick again while streaming
    EXPECT_EQ(model->linkOf("10.0.0.4"), LinkState::waiting);
}

// The edited list is compared with the current ticks, and only the differences act on links. From
// Ann and Bob to Bob and Cy, Ann is stopped although she plays, Bob keeps his link and Cy is
// invited.
TEST_F(MacModelStreaming, AHandEditedSelectionTicksAndUnticksAsTheCardsWould)
{
    startAndRun();
    model->handleControl(ControlType::accept, "", "10.0.0.2", 9000);
    const size_t writes = fixture.settings.writes();
    fixture.settings.editOutside("selectedPhones", { "Bob", "Cy" });
    fixture.settings.editOutside("micEnabled", false);
    model->applySettingsEdits();
    EXPECT_EQ(model->selectedNames(), (std::set<std::string> { "Bob", "Cy" }));
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::idle); // unticked: stopped
    EXPECT_EQ(model->linkOf("10.0.0.3"), LinkState::waiting); // still ticked: left alone
    EXPECT_EQ(model->linkOf("10.0.0.4"), LinkState::waiting); // ticked: invited
    EXPECT_FALSE(model->micEnabled());
    // Applying an edit must not save the selection back, so the count taken before the edits still
    // holds.
    EXPECT_EQ(fixture.settings.writes(), writes);

    // Ann is ticked last but comes first in the saved list, because the names are stored in sorted
    // order.
    model->toggleSelection(model->discovery().devices()[0]); // the cards go on from there
    EXPECT_EQ(fixture.settings.textList("selectedPhones"), (std::vector<std::string> { "Ann", "Bob", "Cy" }));
}

// Level readings have a subscription of their own, apart from the model's general changes.
// Subscribing after the accept keeps the link's changes out of both counts, and ten 10 ms blocks
// bring exactly one reading.
TEST_F(MacModelStreaming, MeterFollowsTheSenderWhileStreaming)
{
    startAndRun();
    model->handleControl(ControlType::accept, "", "10.0.0.3", 8765);
    int changes = 0;
    int levelChanges = 0;
    auto token = model->subscribe([&] { ++changes; });
    auto levels = model->levelChanges().subscribe([&] { ++levelChanges; });
    // 10 ms blocks as a capture delivers them, up to the first meter reading.
    for (int i = 0; i < 10; ++i) {
        fixture.systemAudio.deliver(0, 480, { { 2, std::vector<float>(960, 0.5f) } });
        fixture.time.advance(10ms);
    }
    // An amplitude of 0.5 is 20·log10(0.5) = -6.02 dB, and (60 - 6.02) / 60 is about 0.9.
    EXPECT_NEAR(model->level(), 0.9f, 0.01f); // -6 dB on the -60...0 dB scale
    EXPECT_EQ(levelChanges, 1);
    EXPECT_EQ(changes, 0) << "views that show no level sleep through it";
    model->toggleStreaming();
    EXPECT_EQ(model->level(), 0.0f);
    // Stopping is a general change, so views without a level do hear of it.
    EXPECT_GE(changes, 1);
}

TEST_F(MacModelStreaming, TheSendersTargetsFollowTheLinks)
{
    stream();
    const DiscoveredDevice cy = model->discovery().devices()[2];
    // Each row continues from the one before. Ann's accept arrives from port 51000 but her frames
    // go to 9000, so the sender's host identifies the link while discovery supplies the port.
    const struct {
        const char* what;
        std::function<void()> act;
        Addresses targets;
    } steps[] = {
        { "invited, unanswered", [] {}, {} },
        { "Ann accepts: at her advertised port", [&] { model->handleControl(ControlType::accept, "", "10.0.0.2", 51000); },
          { { "10.0.0.2", 9000 } } },
        { "a stranger accepts", [&] { model->handleControl(ControlType::accept, "", "10.0.0.9", 8765); },
          { { "10.0.0.2", 9000 } } },
        { "Bob accepts", [&] { model->handleControl(ControlType::accept, "", "10.0.0.3", 8765); },
          { { "10.0.0.2", 9000 }, { "10.0.0.3", 8765 } } },
        { "Ann declines after all", [&] { model->handleControl(ControlType::decline, "", "10.0.0.2", 9000); },
          { { "10.0.0.3", 8765 } } },
        { "Bob stops playing", [&] { model->handleControl(ControlType::stopSending, "", "10.0.0.3", 8765); }, {} },
        { "Cy ticked and accepts",
          [&] {
              model->toggleSelection(cy);
              model->handleControl(ControlType::accept, "", "10.0.0.4", 8765);
          },
          { { "10.0.0.4", 8765 } } },
        { "Cy unticked", [&] { model->toggleSelection(cy); }, {} },
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(frameTargets(), step.targets) << step.what;
    }
}

TEST_F(MacModelStreaming, InvitationsAndStopsGoToTheAdvertisedPortThreeTimes)
{
    // Read before the stream starts; runReady moves no virtual time, so the first invitations have
    // offset 0.
    const int64_t start = fixture.time.uptimeUs();
    stream();
    fixture.time.advance(1s);
    const std::multiset<Copy> toAnnAndBob {
        { "10.0.0.2", 9000, 0 }, { "10.0.0.2", 9000, 300'000 }, { "10.0.0.2", 9000, 600'000 },
        { "10.0.0.3", 8765, 0 }, { "10.0.0.3", 8765, 300'000 }, { "10.0.0.3", 8765, 600'000 },
    };
    EXPECT_EQ(copies(ControlType::playRequest, start), toAnnAndBob);
    for (const auto& invitation : wire().sentControl(ControlType::playRequest))
        EXPECT_EQ(invitation.text(), fixture.hostInfo.computerName() + "\x01music");

    model->handleControl(ControlType::accept, "", "10.0.0.2", 9000);
    // Removes the invitations, so what follows holds only what the stop sends. In the next second
    // about 100 frames would have gone to Ann if her target had stayed.
    wire().clear();
    const int64_t stop = fixture.time.uptimeUs();
    model->toggleStreaming(); // both links end: Ann plays, Bob was invited
    fixture.time.advance(1s);
    EXPECT_EQ(copies(ControlType::stopPlaying, stop), toAnnAndBob);
    EXPECT_TRUE(wire().sentAudio().empty());
}

TEST_F(MacModelStreaming, EachMessageGoesInItsNumberOfCopiesPointThreeSecondsApart)
{
    // Eve asks from 9100, so her answer makes 2 × 2 = 4 datagrams; Max asks from 8765 itself, so
    // he gets two, not four.
    const struct {
        const char* what;
        std::function<void()> act;
        ControlType type;
        std::multiset<Copy> copies;
    } cases[] = {
        { "play song", [&] { model->sendPlaySong("10.0.0.2", "s1"); }, ControlType::playSong,
          { { "10.0.0.2", 8765, 0 }, { "10.0.0.2", 8765, 300'000 }, { "10.0.0.2", 8765, 600'000 } } },
        { "TV command", [&] { model->sendTVCommand("mute", "10.0.0.2"); }, ControlType::tvCommand,
          { { "10.0.0.2", 8765, 0 }, { "10.0.0.2", 8765, 300'000 } } },
        { "volume", [&] { model->setVolume(40, "10.0.0.2"); }, ControlType::setVolume, { { "10.0.0.2", 8765, 0 } } },
        { "transport", [&] { model->sendCommand("next", std::vector<std::string> { "10.0.0.2" }); },
          ControlType::transport, { { "10.0.0.2", 8765, 0 } } },
        // Answers go twice to the asking port, and twice to 8765 when that differs.
        { "acceptance",
          [&] { model->rx().accept(IncomingRequest { "10.0.0.7", 9100, "Eve", "voice", fixture.time.now() }, false); },
          ControlType::accept,
          { { "10.0.0.7", 9100, 0 }, { "10.0.0.7", 9100, 300'000 }, { "10.0.0.7", 8765, 0 }, { "10.0.0.7", 8765, 300'000 } } },
        { "refusal",
          [&] { model->rx().decline(IncomingRequest { "10.0.0.8", 8765, "Max", "music", fixture.time.now() }, false); },
          ControlType::decline, { { "10.0.0.8", 8765, 0 }, { "10.0.0.8", 8765, 300'000 } } },
    };
    // Each row is measured from its own start on an empty wire, and the second in between outlasts
    // its repeats.
    for (const auto& c : cases) {
        wire().clear();
        const int64_t start = fixture.time.uptimeUs();
        c.act();
        fixture.time.advance(1s);
        EXPECT_EQ(copies(c.type, start), c.copies) << c.what;
    }
}

TEST_F(MacModelStreaming, StopAllTellsEveryDiscoveredPhoneOn8765AndSilencesTheStream)
{
    stream();
    model->handleControl(ControlType::accept, "", "10.0.0.2", 9000);
    ASSERT_EQ(frameTargets(), (Addresses { { "10.0.0.2", 9000 } }));

    wire().clear();
    const int64_t start = fixture.time.uptimeUs();
    model->stopAllSpeakers();
    fixture.time.advance(1s);
    // Three hosts times three times gives nine datagrams. Cy is among them although he is not
    // ticked, since the stop goes to discovered phones, not to linked ones.
    std::multiset<Copy> everyPhone;
    for (const char* host : { "10.0.0.2", "10.0.0.3", "10.0.0.4" })
        for (const int64_t after : { 0, 300'000, 600'000 })
            everyPhone.insert({ host, 8765, after });
    EXPECT_EQ(copies(ControlType::stopAll, start), everyPhone); // Ann's too on 8765
    EXPECT_EQ(copies(ControlType::stopPlaying, start).size(), 6u); // the two links the stream ended
    EXPECT_FALSE(model->isStreaming());
    EXPECT_TRUE(wire().sentAudio().empty());
    EXPECT_EQ(model->notice(), "Stopped all speakers.");
}
