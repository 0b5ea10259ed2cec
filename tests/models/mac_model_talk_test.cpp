/*
 * Covers the talk key of a MacModel: when a press opens the microphone, whom it invites, and what
 * a release undoes. A press needs either a running desktop stream, which the voice then joins, or
 * phones admitted to play here, which are invited for talk-back. The fake microphone counts its
 * starts and stops, and links are read from the model. Several tests mix the key with starting or
 * stopping the stream, because both use the same links and sender.
 */
#include "audio/audio_streamer.h"
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ModelFixture;

namespace {

constexpr const char* kNothingToTalkTo = "Start the desktop sound, or let a phone play on this desktop, then hold the talk key.";

class MacModelTalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture.settings.setTextList("selectedPhones", { "Ann" });
        model = fixture.makeModel();
        model->discovery().start();
        fixture.discover("a", "10.0.0.2", 9000, { { "name", "Ann" } });
    }

    // A phone admitted to play on this desktop.
    void playsHere(const std::string& ip, const std::string& name)
    {
        // Admission goes through the receiver side alone; it makes no link in the sending
        // direction until the key is pressed.
        model->rx().accept(IncomingRequest { ip, 8765, name, "voice", fixture.time.now() }, false);
        fixture.time.runReady();
    }

    ModelFixture fixture;
    std::shared_ptr<MacModel> model;
};

} // namespace

// Both presses fail, for different reasons: first there is nobody to talk to, then a phone plays
// here but the microphone is switched off. The microphone stays unopened throughout.
TEST_F(MacModelTalk, PressWithNothingToTalkToOnlyShowsTheNotice)
{
    model->setTalking(true);
    EXPECT_EQ(model->notice(), kNothingToTalkTo);
    EXPECT_FALSE(model->talking());
    EXPECT_EQ(fixture.pushToTalkMic.starts, 0);

    playsHere("10.0.0.2", "Ann");
    model->setMicEnabled(false);
    model->setTalking(true);
    EXPECT_FALSE(model->talking());
    EXPECT_EQ(fixture.pushToTalkMic.starts, 0);
}

TEST_F(MacModelTalk, TalkBackInvitesThePhonesPlayingHereAndReleaseEndsIt)
{
    playsHere("10.0.0.2", "Ann"); // discovered
    playsHere("10.0.0.7", "Zed"); // not discovered: invited on 8765
    model->setTalking(true);
    EXPECT_TRUE(model->talking());
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::waiting);
    EXPECT_EQ(model->linkOf("10.0.0.7"), LinkState::waiting);
    model->handleControl(ControlType::accept, "", "10.0.0.7", 8765);

    // Zed's link is already playing; a new invitation would set it back to waiting and open the
    // microphone twice.
    model->setTalking(true); // a second press invites nobody again
    EXPECT_EQ(model->linkOf("10.0.0.7"), LinkState::playing);
    EXPECT_EQ(fixture.pushToTalkMic.starts, 1);

    model->setTalking(false);
    EXPECT_FALSE(model->talking());
    EXPECT_EQ(fixture.pushToTalkMic.stops, 1);
    for (const auto& [host, state] : model->link())
        EXPECT_EQ(state, LinkState::idle) << host;
}

// The microphone is opened before anyone is invited, so a refusal leaves no link to undo.
TEST_F(MacModelTalk, MicrophoneRefusedLeavesEverythingAsItWas)
{
    playsHere("10.0.0.2", "Ann");
    fixture.pushToTalkMic.startSucceeds = false;
    model->setTalking(true);
    EXPECT_EQ(model->notice(),
              "Quillon can't open the microphone: none is connected, or the sound server (PulseAudio or PipeWire) is not "
              "running. Connect one or start the sound server, then try again.");
    EXPECT_FALSE(model->talking());
    EXPECT_TRUE(model->link().empty());
}

// Nobody plays here, so the stream alone allows the press. Ann's link belongs to the stream, and
// the release must not end it as it ends talk-back links.
TEST_F(MacModelTalk, WhileStreamingTheVoiceJoinsTheStreamAndReleaseLeavesItRunning)
{
    model->toggleStreaming();
    fixture.time.runReady();
    model->handleControl(ControlType::accept, "", "10.0.0.2", 9000);
    model->setTalking(true);
    EXPECT_TRUE(model->talking());
    model->setTalking(false);
    EXPECT_TRUE(model->isStreaming());
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::playing);
}

TEST_F(MacModelTalk, ReleaseAlwaysClosesTheMicrophone)
{
    playsHere("10.0.0.2", "Ann");
    model->setTalking(true);
    // With no phone left to talk to, the release must still do its work, and the microphone is
    // closed exactly once in all.
    model->rx().stopPhone("10.0.0.2", false); // the last phone stops while the key is held
    model->setTalking(false);
    EXPECT_FALSE(model->talking());
    EXPECT_EQ(fixture.pushToTalkMic.stops, 1);
}

// Stopping the stream ends talking at once, while the key is still down. The release that follows
// finds nothing left to end, and the links stay idle.
TEST_F(MacModelTalk, StoppingTheSoundWhileTalkingClosesTheMicAndALaterReleaseSendsNoStops)
{
    playsHere("10.0.0.2", "Ann");
    model->toggleStreaming();
    fixture.time.runReady();
    model->setTalking(true);
    model->toggleStreaming();
    EXPECT_FALSE(model->talking());
    model->setTalking(false);
    EXPECT_FALSE(model->talking());
    for (const auto& [host, state] : model->link())
        EXPECT_EQ(state, LinkState::idle) << host;
}

// Talk-back is already using the sender when the sound fails to start, so cleaning up the failed
// start must not stop it.
TEST_F(MacModelTalk, FailedSoundStartKeepsTheTalkBackSenderRunning)
{
    playsHere("10.0.0.2", "Ann");
    model->setTalking(true);
    fixture.systemAudio.startError = "no server";
    model->toggleStreaming();
    fixture.time.runReady();
    EXPECT_TRUE(model->needsPermission());
    EXPECT_TRUE(model->talking());
    // The sender still ticks: microphone frames keep its level up.
    fixture.pushToTalkMic.push(std::vector<float>(4800, 0.5f));
    // The push holds 100 ms of samples, so they do not run out within these 50 ms.
    fixture.time.advance(50ms);
    EXPECT_GT(model->streamer().level(), 0.5f);
}

// No stream runs and no phone is discovered here: stopping still shows its notice, and mute flips
// on its own.
TEST(MacModelToolbar, StopAllAndMuteWorkWithOrWithoutAStream)
{
    ModelFixture fixture;
    auto model = fixture.makeModel();
    model->stopAllSpeakers();
    EXPECT_EQ(model->notice(), "Stopped all speakers.");
    model->toggleMute();
    EXPECT_TRUE(model->muted());
    model->toggleMute();
    EXPECT_FALSE(model->muted());
}
