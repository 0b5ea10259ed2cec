/*
 * Exercises BusManager from set-up to teardown against fake outputs, fake devices and virtual
 * time, so no sound hardware or real waiting is involved. Requests to the manager are queued and
 * take effect when time.runReady() drains the work; a test that checks an output before that sees
 * the old state. Sound goes in through a MacReceiver, by route, and comes out by pulling blocks
 * from the fake output of the matching bus. Latency is observed indirectly, through the timing
 * error the receiver records for a packet. The fake outputs stay inspectable after their bus is
 * gone, which lets the teardown tests check destruction and late callbacks.
 */
#include "audio/bus_manager.h"
#include "audio/mac_receiver.h"
#include "audio/voice_chain.h"
#include "support/fake_audio_devices.h"
#include "support/fake_audio_output.h"
#include "support/memory_settings_store.h"
#include "support/opus_tone.h"
#include "support/test_signals.h"
#include "support/virtual_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

using test::FakeAudioDevices;
using test::FakeAudioOutputs;

// One block is 10 ms at 48 kHz. It holds whole cycles of the test tones, 10 at 1000 Hz and 2 at
// 200 Hz, so the RMS of a single block equals that of the steady tone.
constexpr int kBlock = 480;
constexpr const char* kPhone = "10.0.0.2";

VoiceSettings voice(VoiceLook look, float gainDb = 0)
{
    VoiceSettings settings;
    settings.look = look;
    settings.gainDb = gainDb;
    return settings;
}

class BusManagerTest : public ::testing::Test {
protected:
    BusManagerTest()
    {
        // 32 + 16 + 512 frames at 48 kHz: 11,666 µs.
        devices.devices = std::vector<FakeAudioDevices::Device> {
            { .id = 1, .uid = "usb", .name = "USB", .latencyFrames = 32, .safetyOffsetFrames = 16, .bufferFrames = 512 },
            { .id = 2, .uid = "hdmi", .name = "HDMI", .latencyFrames = 0, .safetyOffsetFrames = 0, .bufferFrames = 0 },
        };
        // The default is hdmi, so a bus for usb plays to a device other than the default one.
        devices.defaultOutput = 2;
        buses->setOnDeviceChange([this] { ++deviceChanges; });
    }

    // Every output the buses made, in order; one per bus.
    FakeAudioOutputs::Output& output(size_t index) { return *outputs.outputs().at(index); }

    // Runs the request and whatever it queued before returning, so the output can be checked at
    // once. Tests that need the moment between posting and running call the manager directly.
    void ensure(const std::string& uid, const VoiceSettings& settings = {})
    {
        buses->ensure(uid, settings);
        time.runReady();
    }

    // Plays a tone through the monitor peer on `route` and returns what the output renders once
    // the tone is steady, as its audio thread would pull it. The monitor stays a block ahead of
    // the pulls, since a pull takes two samples more than it plays.
    std::vector<float> renderTone(FakeAudioOutputs::Output& out, double hz, const std::string& route = "")
    {
        // One block of lead plus 60 pushed and pulled in the loop. The halfway mark is sample
        // 14,640, so the pulls at blocks 31 to 60 are kept: 30 blocks, or 14,400 samples.
        const std::vector<float> tone = signal::sine(hz, 61 * kBlock);
        receiver.pushLocal(std::span(tone).first(kBlock), route);
        std::vector<float> rendered;
        for (size_t at = kBlock; at < tone.size(); at += kBlock) {
            receiver.pushLocal(std::span(tone).subspan(at, kBlock), route);
            const std::vector<float> block = out.pull(kBlock);
            if (at >= tone.size() / 2) // past the fade-in and every unit's settling
                rendered.insert(rendered.end(), block.begin(), block.end());
        }
        return rendered;
    }

    // How late timed play-out on `route` finds a frame due `dueInUs` from now, with nothing
    // buffered: the latency it allows for, less dueInUs. Errors beyond 40 ms make the receiver
    // jump instead and read 0. The peer goes again afterwards.
    double timingErrorUs(MacReceiver& target, const std::string& route, int64_t dueInUs = 0)
    {
        // The peer must exist before withPeer can reach it, and errUs has to be copied out before
        // remove drops the peer. Removing it also lets a later call start from a new peer.
        target.accept(kPhone, "Bob", route);
        target.setEcoAudio(true);
        // The packet below carries the same 7 and 0 as this anchor, so its due time is the
        // anchor's own, with no offset to add.
        target.setAnchor(kPhone, Eco::Anchor { "7", 0, time.uptimeUs() + dueInUs, "o48m10" });
        target.withPeer(kPhone, [](RxPeer& p) { p.clock.valid = true; });
        test::OpusTone tone;
        target.handleAudio(test::timedDatagram(7, 0, tone.nextPacket()), kPhone);
        double errUs = 0;
        target.withPeer(kPhone, [&](RxPeer& p) { errUs = p.errUs; });
        target.remove(kPhone);
        return errUs;
    }

    test::VirtualTime time;
    MacReceiver receiver { time };
    FakeAudioOutputs outputs;
    FakeAudioDevices devices;
    test::MemorySettingsStore settings;
    // Declared after the objects it is built from, so it is destroyed before them. It is held by
    // pointer so that a test can destroy it early and then run the work left in the queues.
    std::unique_ptr<BusManager> buses =
        std::make_unique<BusManager>(receiver, outputs.factory(), devices, time, settings);
    int deviceChanges = 0;
};

// ---- Set-up ----

TEST_F(BusManagerTest, WorkRunsLaterOnTheSetUpQueue)
{
    buses->ensure("", {});
    EXPECT_TRUE(outputs.outputs().empty()) << "ensure only posts";
    time.runReady();
    ASSERT_EQ(outputs.outputs().size(), 1u);
    EXPECT_TRUE(output(0).playing);
}

// A gain of -20 dB is a tenth of the amplitude, so if the first settings had stuck, the level
// would be ten times too low, far outside the 0.01 tolerance.
TEST_F(BusManagerTest, EnsuringTwiceKeepsOneRunningBusAndAppliesTheNewSettings)
{
    ensure("", voice(VoiceLook::natural, -20));
    ensure("", voice(VoiceLook::natural, 0));
    ASSERT_EQ(outputs.outputs().size(), 1u);
    EXPECT_TRUE(output(0).playing);
    EXPECT_EQ(output(0).starts, std::vector<std::string> { "" }) << "started once, still running";
    EXPECT_NEAR(signal::rms(renderTone(output(0), 1000)), signal::rms(signal::sine(1000, kBlock)), 0.01)
        << "the second settings are the ones heard";
}

TEST_F(BusManagerTest, PlaysToTheDeviceOfItsUidOrElseToTheDefaultOutput)
{
    ensure("usb");
    // The fallback start does not carry the uid of the current default, hdmi; it is the same start
    // that the third bus makes.
    ensure("gone"); // no device has it
    ensure("");
    ASSERT_EQ(outputs.outputs().size(), 3u);
    EXPECT_EQ(output(0).starts, std::vector<std::string> { "usb" });
    EXPECT_EQ(output(1).starts, std::vector<std::string> { "" });
    EXPECT_EQ(output(2).starts, std::vector<std::string> { "" });
}

TEST_F(BusManagerTest, KeepOnlyStopsAndDropsEveryOtherBus)
{
    ensure("");
    ensure("usb");
    ensure("hdmi");
    // Dropping is queued like ensuring, so the outputs are checked only after the queues have run.
    buses->keepOnly({ "" });
    time.runReady();
    EXPECT_FALSE(output(0).destroyed) << "the system output's bus stays";
    EXPECT_TRUE(output(0).playing);
    EXPECT_TRUE(output(1).destroyed);
    EXPECT_TRUE(output(2).destroyed);

    buses->keepOnly({});
    time.runReady();
    EXPECT_TRUE(output(0).destroyed);

    ensure("usb");
    // Destroyed outputs keep their place in the list, so the replacement is the fourth entry, at
    // index 3.
    ASSERT_EQ(outputs.outputs().size(), 4u) << "a dropped uid gets a new bus";
    EXPECT_TRUE(output(3).playing);
}

TEST_F(BusManagerTest, AFailedStartLeavesTheBusStoppedUntilTheNextEnsure)
{
    // Set on the factory's side before the output exists. Once it has been made, the flag on the
    // output itself decides, which is why the retry below sets that one.
    outputs.startSucceeds = false;
    ensure("");
    ASSERT_EQ(outputs.outputs().size(), 1u);
    EXPECT_FALSE(output(0).playing);

    output(0).changeConfiguration(false);
    time.runReady();
    EXPECT_EQ(deviceChanges, 0) << "a change to a bus that is not running does nothing";

    output(0).startSucceeds = true;
    ensure("");
    // The retry starts the output already made instead of asking the factory for another.
    EXPECT_EQ(outputs.outputs().size(), 1u);
    EXPECT_TRUE(output(0).playing);
}

TEST_F(BusManagerTest, LatencyIsMeasuredOnlyWithTimedAudioOn)
{
    struct Case {
        const char* flags;
        double latencyUs; // as the receiver's timed play-out uses it
    };
    const Case cases[] = {
        { "audio_v2", 11'666 },
        { "clock,state", MacReceiver::kDefaultLatencyUs },
        { nullptr, MacReceiver::kDefaultLatencyUs },
    };
    // Each case has its own receiver and manager so that no latency carries over. The flags are
    // stored after the manager is built, so the test also requires that they are not read once and
    // for all in the constructor.
    for (const Case& c : cases) {
        MacReceiver fresh(time);
        BusManager manager(fresh, outputs.factory(), devices, time, settings);
        if (c.flags)
            settings.setText("eco_flags", c.flags);
        else
            settings.setRaw("eco_flags", nullptr);
        manager.ensure("usb", {});
        time.runReady();
        // The packet is due now, so the error is the whole latency: 11,666 - 0 = 11,666 µs, inside
        // the 40 ms limit.
        EXPECT_EQ(timingErrorUs(fresh, "usb"), c.latencyUs) << (c.flags ? c.flags : "no flags");
    }
}

TEST_F(BusManagerTest, APitchLookAddsItsDelayToTheLatencyAndAnotherLookTakesItAway)
{
    settings.setText("eco_flags", "audio_v2");
    // The pitch delay is measured on a separate chain, so the test holds for whatever delay the
    // look has. The check that it is above zero keeps the comparison below from passing with no
    // delay at all.
    VoiceChain reference;
    reference.apply(voice(VoiceLook::deep));
    ASSERT_GT(reference.delayUs(), 0);

    // Due 20 ms after the device and the pitch unit have had their time: 20 ms early.
    ensure("usb", voice(VoiceLook::deep));
    // The delay cancels out: (11,666 + delay) - (11,666 + delay + 20,000) = -20,000. That stays
    // within 40 ms however long the delay is, and it cannot be mistaken for the 0 that a jump
    // reads.
    EXPECT_EQ(timingErrorUs(receiver, "usb", 11'666 + reference.delayUs() + 20'000), -20'000);
    buses->applyAll(voice(VoiceLook::room));
    time.runReady();
    EXPECT_EQ(timingErrorUs(receiver, "usb"), 11'666);
}

// ---- Configuration changes ----

TEST_F(BusManagerTest, AStoppedBusRestartsOnlyWhileAPeerStillPlaysThere)
{
    struct Case {
        const char* name;
        void (*routeSomething)(MacReceiver&);
        bool restarts;
    };
    const Case cases[] = {
        { "a phone", [](MacReceiver& r) { r.accept(kPhone, "Bob", "usb"); }, true },
        { "the monitor", [](MacReceiver& r) { r.pushLocal(std::vector<float>(kBlock), "usb"); }, true },
        { "a phone elsewhere", [](MacReceiver& r) { r.accept(kPhone, "Bob", "hdmi"); }, false },
        { "nobody", [](MacReceiver&) {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacReceiver fresh(time);
        c.routeSomething(fresh);
        BusManager manager(fresh, outputs.factory(), devices, time, settings);
        int changes = 0;
        manager.setOnDeviceChange([&] { ++changes; });
        manager.ensure("usb", {});
        time.runReady();
        // The fake outputs are shared by all cases, so the one just made is the last in the list.
        FakeAudioOutputs::Output& out = *outputs.outputs().back();

        // Passing true leaves the output stopped, so it plays again only if the manager starts it
        // a second time.
        out.changeConfiguration(true);
        time.runReady();
        EXPECT_EQ(out.playing, c.restarts);
        EXPECT_EQ(out.starts.size(), c.restarts ? 2u : 1u);
        EXPECT_EQ(changes, 1) << "the handler runs either way";

        manager.ensure("usb", {});
        time.runReady();
        EXPECT_TRUE(out.playing) << "the next ensure starts a bus left stopped";
    }
}

// ---- Render path ----

TEST_F(BusManagerTest, TheOutputRendersItsDevicesMixThroughTheVoice)
{
    ensure("");
    ensure("usb");
    const double plain = signal::rms(signal::sine(200, kBlock));

    EXPECT_EQ(signal::rms(output(0).pull(kBlock)), 0.0) << "nobody plays";
    EXPECT_NEAR(signal::rms(renderTone(output(0), 200)), plain, 0.01);
    // The tone is still pushed to the default route while usb is pulled, so any sound here would
    // have leaked between buses.
    EXPECT_EQ(signal::rms(renderTone(output(1), 200)), 0.0) << "the monitor plays on the system output only";

    receiver.setGlobalMuted(true);
    EXPECT_EQ(signal::rms(renderTone(output(0), 200)), 0.0);
    receiver.setGlobalMuted(false);

    buses->applyAll(voice(VoiceLook::telephone));
    time.runReady();
    // 200 Hz lies well below the high-pass, so the level must fall under 30% of the plain tone. A
    // bus still on the earlier look would pass it at nearly full level.
    EXPECT_LT(signal::rms(renderTone(output(0), 200)), plain * 0.3) << "the telephone's 500 Hz high-pass";
    EXPECT_NEAR(signal::rms(renderTone(output(1), 1000, "usb")), signal::rms(signal::sine(1000, kBlock)), 0.03)
        << "every bus takes the voice; 1 kHz passes the telephone band";
}

// ---- Teardown ----

TEST_F(BusManagerTest, ADroppedBusIsNeverRestarted)
{
    // With a peer on usb the bus would qualify for a restart, so the single start counted below
    // can only be due to the drop.
    receiver.accept(kPhone, "Bob", "usb");
    ensure("usb");
    output(0).changeConfiguration(true); // reaches the main queue before the drop
    buses->keepOnly({});
    time.runReady();
    EXPECT_TRUE(output(0).destroyed);
    EXPECT_EQ(output(0).starts.size(), 1u) << "the restart found the bus dropped";
    EXPECT_EQ(deviceChanges, 1);

    // Calls the callback directly, as if a notification had already been on its way when the
    // output was destroyed.
    output(0).onConfigurationChange(); // arrives after the drop
    time.runReady();
    EXPECT_EQ(deviceChanges, 1) << "nothing is left to restart";
    EXPECT_EQ(outputs.outputs().size(), 1u);
}

TEST_F(BusManagerTest, DestructionStopsEveryOutputAndSilencesLateCallbacks)
{
    // Gives the first bus a reason to restart, so its start count would rise to 2 if the pending
    // change still had effect.
    receiver.accept(kPhone, "Bob", "");
    ensure("");
    ensure("usb");

    output(0).changeConfiguration(true);  // still to reach the main queue
    output(1).onConfigurationChange();    // reached it: a restart waits on the set-up queue
    buses.reset();
    // Checked before any queue runs: the destructor itself takes the outputs down and does not
    // leave that to posted work.
    EXPECT_TRUE(output(0).destroyed);
    EXPECT_TRUE(output(1).destroyed);

    time.runReady();
    // Zero also for the second output, whose callback had already been delivered: the handler is
    // not called from inside the callback, and the destroyed manager no longer reaches it.
    EXPECT_EQ(deviceChanges, 0);
    EXPECT_EQ(output(0).starts.size(), 1u);
    EXPECT_EQ(time.pendingCount(), 0u);
}

} // namespace
} // namespace quillon
