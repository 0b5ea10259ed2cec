/*
 * Checks what a MacModel sends, by host, port and time, as a recording transport sees it. Each
 * test gets a fresh model with three discovered phones, drives it through its public calls and
 * hands the phones' answers straight to handleControl. Virtual time stands still until a test
 * advances it, so the times of repeated datagrams can be compared exactly. Sound flows only with a
 * running capture and a phone that has accepted its invitation, so the tests call stream() before
 * any accept.
 */
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "support/model_fixture.h"
#include "support/recording_transport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ModelFixture;
using quillon::test::RecordingTransport;

namespace {

using Address = std::pair<std::string, uint16_t>;
using Addresses = std::set<Address>;

// What the models put on the wire, seen through the recording transport in virtual time. Ann
// advertises port 9000, Bob and Cy 8765; Ann and Bob are ticked.
class MacModelSends : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored selection holds advertised names, not ids or addresses, so it can name Ann
        // and Bob before they are discovered.
        fixture.settings.setTextList("selectedPhones", { "Ann", "Bob" });
        model = fixture.makeModel();
        model->discovery().start();
        fixture.discover("a", "10.0.0.2", 9000, { { "name", "Ann" } });
        fixture.discover("b", "10.0.0.3", 8765, { { "name", "Bob" } });
        fixture.discover("c", "10.0.0.4", 8765, { { "name", "Cy" } });
    }

    RecordingTransport& wire() { return *fixture.transport; }

    // Streams with the capture running: from here on a frame goes to every target each 10 ms.
    void stream()
    {
        // The toggle only asks for the capture; runReady lets the queued start run before sound is
        // delivered to stream 0. The block is 480 frames of two channels, hence 960 floats.
        model->toggleStreaming();
        fixture.time.runReady();
        fixture.systemAudio.deliver(0, 480, { { 2, std::vector<float>(960, 0.25f) } });
    }

    // Where the frames of the next 50 ms go.
    Addresses frameTargets()
    {
        // Clearing first keeps earlier frames out of the answer. The set folds the several frames
        // a target gets in 50 ms into one address, so an empty result means nobody is being sent
        // sound.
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
    // A multiset keeps two datagrams with the same address and time as two entries, so an unwanted
    // duplicate makes a comparison fail.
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

TEST_F(MacModelSends, TheSendersTargetsFollowTheLinks)
{
    stream();
    const DiscoveredDevice cy = model->discovery().devices()[2];
    // The rows run in order on one model, each starting from the links the row before left. Moving
    // one changes what later rows must expect.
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
              // The tick must come first because it invites Cy; an accept from an uninvited host
              // adds no target, as the stranger's row shows.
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

TEST_F(MacModelSends, InvitationsAndStopsGoToTheAdvertisedPortThreeTimes)
{
    const int64_t start = fixture.time.uptimeUs();
    stream();
    // The last copy is due at 600 ms, so a full second would also catch a fourth one at 900 ms.
    fixture.time.advance(1s);
    const std::multiset<Copy> toAnnAndBob {
        { "10.0.0.2", 9000, 0 }, { "10.0.0.2", 9000, 300'000 }, { "10.0.0.2", 9000, 600'000 },
        { "10.0.0.3", 8765, 0 }, { "10.0.0.3", 8765, 300'000 }, { "10.0.0.3", 8765, 600'000 },
    };
    EXPECT_EQ(copies(ControlType::playRequest, start), toAnnAndBob);
    for (const auto& invitation : wire().sentControl(ControlType::playRequest))
        EXPECT_EQ(invitation.text(), fixture.hostInfo.computerName() + "\x01music");

    model->handleControl(ControlType::accept, "", "10.0.0.2", 9000);
    wire().clear();
    const int64_t stop = fixture.time.uptimeUs();
    model->toggleStreaming(); // both links end: Ann plays, Bob was invited
    fixture.time.advance(1s);
    EXPECT_EQ(copies(ControlType::stopPlaying, stop), toAnnAndBob);
    EXPECT_TRUE(wire().sentAudio().empty());
}

TEST_F(MacModelSends, EachMessageGoesInItsNumberOfCopiesPointThreeSecondsApart)
{
    // These calls need no stream and no link. Ann advertises 9000, yet the messages sent to her
    // host here go to 8765, unlike her invitations.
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
    // The full second lets one row's repeats run out before the next row clears the wire and takes
    // its own start time.
    for (const auto& c : cases) {
        wire().clear();
        const int64_t start = fixture.time.uptimeUs();
        c.act();
        fixture.time.advance(1s);
        EXPECT_EQ(copies(c.type, start), c.copies) << c.what;
    }
}

TEST_F(MacModelSends, StopAllTellsEveryDiscoveredPhoneOn8765AndSilencesTheStream)
{
    stream();
    model->handleControl(ControlType::accept, "", "10.0.0.2", 9000);
    // Shows that frames really flow before the stop; otherwise the empty audio check below would
    // prove nothing.
    ASSERT_EQ(frameTargets(), (Addresses { { "10.0.0.2", 9000 } }));

    wire().clear();
    const int64_t start = fixture.time.uptimeUs();
    model->stopAllSpeakers();
    fixture.time.advance(1s);
    std::multiset<Copy> everyPhone;
    for (const char* host : { "10.0.0.2", "10.0.0.3", "10.0.0.4" })
        for (const int64_t after : { 0, 300'000, 600'000 })
            everyPhone.insert({ host, 8765, after });
    EXPECT_EQ(copies(ControlType::stopAll, start), everyPhone); // Ann's too on 8765
    // Ann is playing and Bob still waiting: two links times three copies. Cy has no link, so he
    // gets the stopAll alone.
    EXPECT_EQ(copies(ControlType::stopPlaying, start).size(), 6u); // the two links the stream ended
    EXPECT_FALSE(model->isStreaming());
    EXPECT_TRUE(wire().sentAudio().empty());
    EXPECT_EQ(model->notice(), "Stopped all speakers.");
}

} // namespace
