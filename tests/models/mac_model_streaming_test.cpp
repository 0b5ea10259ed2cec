#include "models/mac_model.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::FakeMediaKeys;
using quillon::test::ModelFixture;

namespace {

class MacModelStreaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture.settings.setTextList("selectedPhones", { "Ann", "Bob" });
        model = fixture.makeModel();
        model->discovery().start();
        fixture.discover("a", "10.0.0.2", 9000, { { "name", "Ann" } });
        fixture.discover("b", "10.0.0.3", 8765, { { "name", "Bob" } });
        fixture.discover("c", "10.0.0.4", 8765, { { "name", "Cy" } });
    }

    void startAndRun()
    {
        model->toggleStreaming();
        fixture.time.runReady();
    }

    ModelFixture fixture;
    std::shared_ptr<MacModel> model;
};

} // namespace

TEST_F(MacModelStreaming, StartInvitesTheTickedPhonesAndUnansweredOnesTurnNoAnswer)
{
    startAndRun();
    ASSERT_TRUE(model->isStreaming());
    EXPECT_FALSE(model->needsPermission());
    EXPECT_EQ(model->linkOf("10.0.0.2"), LinkState::waiting);
    EXPECT_EQ(model->linkOf("10.0.0.3"), LinkState::waiting);
    EXPECT_EQ(model->linkOf("10.0.0.4"), LinkState::idle);
    EXPECT_EQ(fixture.mediaKeys.last(), (FakeMediaKeys::NowPlaying { "Desktop sound → phones", true }));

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
    fixture.settings.setTextList("selectedPhones", { "Gone" });
    model = fixture.makeModel();
    model->discovery().start();
    startAndRun();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_EQ(model->notice(), "Tick at least one phone first.");
    EXPECT_TRUE(fixture.systemAudio.streams().empty());
}

TEST_F(MacModelStreaming, FailedCaptureAsksForPermissionAndInvitesNobody)
{
    fixture.systemAudio.startError = "Connection refused";
    startAndRun();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_TRUE(model->needsPermission());
    EXPECT_EQ(model->notice(),
              "Allow Quillon in System Settings → Privacy & Security → Screen & System Audio Recording, then try again.");
    EXPECT_TRUE(model->link().empty());

    fixture.systemAudio.startError.reset();
    startAndRun();
    EXPECT_TRUE(model->isStreaming());
    EXPECT_FALSE(model->needsPermission());
}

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
    fixture.systemAudio.fail(0, "The sound server went away");
    fixture.time.runReady();
    EXPECT_FALSE(model->isStreaming());
    EXPECT_EQ(model->notice(), "Sound capture stopped: The sound server went away");

    model->captureStopped(std::nullopt); // not streaming any more: nothing happens
    EXPECT_EQ(model->notice(), "Sound capture stopped: The sound server went away");
}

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
    EXPECT_EQ(fixture.settings.writes(), writes);

    model->toggleSelection(model->discovery().devices()[0]); // the cards go on from there
    EXPECT_EQ(fixture.settings.textList("selectedPhones"), (std::vector<std::string> { "Ann", "Bob", "Cy" }));
}

TEST_F(MacModelStreaming, MeterFollowsTheSenderWhileStreaming)
{
    startAndRun();
    model->handleControl(ControlType::accept, "", "10.0.0.3", 8765);
    for (int i = 0; i < 9; ++i)
        fixture.systemAudio.deliver(0, 480, { { 2, std::vector<float>(960, 0.5f) } });
    fixture.time.advance(100ms); // the first meter reading, while the buffered sound lasts
    EXPECT_NEAR(model->level(), 0.9f, 0.01f); // -6 dB on the -60...0 dB scale
    model->toggleStreaming();
    EXPECT_EQ(model->level(), 0.0f);
}
