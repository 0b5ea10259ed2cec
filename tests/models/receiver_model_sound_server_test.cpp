#include "models/receiver_test.h"
#include "models/shared_notices.h"

#include <set>

using namespace quillon;
using quillon::test::FakeAudioDevices;
using quillon::test::ReceiverTest;

namespace {

// The sound server stops and starts under the model: the fakes stand for a server whose device
// list cannot be read and whose outputs do not start while it is away.
class SoundServer : public ReceiverTest {
protected:
    void SetUp() override
    {
        fixture.audioDevices.devices = twoSpeakers();
        fixture.settings.setText("rx.output", "usb");
        ReceiverTest::SetUp();
    }

    void serverStops()
    {
        fixture.audioDevices.setServerReachable(false);
        fixture.audioDevices.devices = std::nullopt;
        fixture.outputs.startSucceeds = false;
        for (const auto& output : fixture.outputs.outputs()) {
            output->startSucceeds = false;
            if (output->playing)
                output->changeConfiguration(true); // its stream fails with the server
        }
        settle();
    }

    void serverStarts()
    {
        fixture.audioDevices.devices = twoSpeakers();
        fixture.outputs.startSucceeds = true;
        for (const auto& output : fixture.outputs.outputs())
            output->startSucceeds = true;
        fixture.audioDevices.setServerReachable(true);
        settle();
    }

    // The main queue and the set-up queue, each hop of a restart.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            fixture.time.runReady();
    }

    // The uids of the buses that play.
    std::multiset<std::string> playing()
    {
        settle();
        std::multiset<std::string> uids;
        for (const auto& output : fixture.outputs.outputs())
            if (!output->destroyed && output->playing)
                uids.insert(output->starts.back());
        return uids;
    }
};

} // namespace

TEST_F(SoundServer, PlayingPhonesAreHeardAgainOnTheirOutputOnceTheServerIsBack)
{
    rx().start(0);
    admit("10.0.0.2", "Bob");
    ASSERT_EQ(playing(), (std::multiset<std::string> { "usb" }));
    ASSERT_TRUE(rx().soundServerReachable());

    const size_t before = notices.shown.size();
    serverStops();
    EXPECT_FALSE(rx().soundServerReachable());
    EXPECT_EQ(notice(), SharedNotices::soundServerOff);
    EXPECT_EQ(notices.shown.size(), before + 1) << "one notice per loss";
    EXPECT_TRUE(playing().empty());
    EXPECT_EQ(activeIps(), std::vector<std::string> { "10.0.0.2" }) << "still admitted";
    // The device list could not be read: that is no reason to forget the chosen output.
    EXPECT_EQ(rx().outputUID(), "usb");
    EXPECT_EQ(fixture.settings.text("rx.output"), "usb");

    serverStarts();
    EXPECT_TRUE(rx().soundServerReachable());
    EXPECT_EQ(rx().outputs().size(), 2u);
    EXPECT_EQ(playing(), (std::multiset<std::string> { "usb" })) << "the bus plays again, on the same device";
    EXPECT_EQ(fixture.outputs.outputs().size(), 1u);

    // And again: every loss is told, every return heard.
    serverStops();
    EXPECT_EQ(notice(), SharedNotices::soundServerOff);
    EXPECT_EQ(notices.shown.size(), before + 2);
    serverStarts();
    EXPECT_EQ(playing(), (std::multiset<std::string> { "usb" }));
}

TEST_F(SoundServer, APhoneIsHeardOnceTheReturningServerListsItsOutput)
{
    rx().start(0);
    admit("10.0.0.2", "Bob");
    serverStops();
    // It answers before its sinks are back (PipeWire's pulse server before WirePlumber's): it
    // lists no device, and no output can start yet.
    fixture.audioDevices.devices = std::vector<FakeAudioDevices::Device>();
    fixture.audioDevices.setServerReachable(true);
    settle();
    ASSERT_TRUE(rx().soundServerReachable());
    ASSERT_TRUE(playing().empty());
    EXPECT_EQ(rx().outputUID(), "usb") << "no device listed yet is no reason to forget the choice";

    serverStarts(); // its sinks are listed, and said
    fixture.audioDevices.announceChange();
    EXPECT_EQ(playing(), (std::multiset<std::string> { "usb" }));
    EXPECT_EQ(fixture.outputs.outputs().size(), 1u) << "the same bus, started again";
    EXPECT_EQ(fixture.settings.text("rx.output"), "usb");
}

TEST_F(SoundServer, WithoutAServerAdmittedPhonesAreNotCalledPlaying)
{
    fixture.audioDevices.setServerReachable(false);
    fixture.audioDevices.devices = std::nullopt;
    fixture.outputs.startSucceeds = false;
    rx().start(0);
    settle();
    EXPECT_FALSE(rx().soundServerReachable()) << "a watch hears soon after that the server is away";
    EXPECT_EQ(rx().outputUID(), "usb") << "a choice made while the server ran is kept";

    fixture.appState.active = false; // the desktop's notifications too
    admit("10.0.0.2", "Bob");
    EXPECT_EQ(notice(), SharedNotices::soundServerOff);
    EXPECT_EQ(fixture.notifier.posted.back().title, "Bob can't be heard on this desktop");
    EXPECT_EQ(fixture.notifier.posted.back().body, SharedNotices::soundServerOff);
    EXPECT_EQ(activeIps(), std::vector<std::string> { "10.0.0.2" });
    EXPECT_TRUE(playing().empty());

    serverStarts();
    EXPECT_EQ(playing(), (std::multiset<std::string> { "usb" }));
    admit("10.0.0.3", "Ann");
    EXPECT_EQ(notice(), "Ann is playing on this desktop.");
    EXPECT_EQ(fixture.notifier.posted.back().title, "Ann is playing on this desktop");
}

TEST_F(SoundServer, AChosenOutputThatIsGoneWhenTheServerReturnsFallsBack)
{
    rx().start(0);
    admit("10.0.0.2", "Bob");
    ASSERT_EQ(playing(), (std::multiset<std::string> { "usb" }));
    serverStops();
    fixture.audioDevices.devices = twoSpeakers(); // comes back without "usb"
    fixture.audioDevices.devices->erase(fixture.audioDevices.devices->begin());
    fixture.outputs.startSucceeds = true;
    for (const auto& output : fixture.outputs.outputs())
        output->startSucceeds = true;
    fixture.audioDevices.setServerReachable(true);
    EXPECT_EQ(playing(), (std::multiset<std::string> { "" }));
    EXPECT_EQ(rx().outputUID(), "");
}
