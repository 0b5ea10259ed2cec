/*
 * Checks how the receiver model treats phones that play: when a silent one is dropped, what is
 * published to whom, which output buses run, and how recordings and the microphone monitor start
 * and stop. The tests admit phones, put state straight into the mixer's peers or feed audio
 * through it, and then compare what the model publishes. Time is virtual: advancing the clock
 * replaces waiting, and queued bus and recorder work has to be run with runReady before its result
 * can be read. The periodic tick belongs to a started model, so tests that don't call start(0)
 * tick by hand.
 */
#include "models/receiver_test.h"
#include "support/opus_tone.h"

#include <set>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ReceiverTest;

namespace fs = std::filesystem;

namespace {

using Ips = std::vector<std::string>;

// Runs the buffer dry once: it primes on the target depth, then a pull wants more than that.
void underrun(JitterBuffer& jb)
{
    // One sample more than the target. With a target of 960 the vector holds 961: 960 are pushed,
    // which primes the buffer, and the pull then wants 961 and comes up one short.
    std::vector<float> samples(static_cast<size_t>(jb.targetSamples()) + 1, 0.0f);
    jb.push(samples.data(), static_cast<int>(samples.size()) - 1, 0);
    jb.pull(samples.data(), static_cast<int>(samples.size()), 0);
}

// A receiver fixture with two speakers, "usb" first and "hdmi" second. Tests rely on that order
// when they unplug the first one.
class PlayingPhones : public ReceiverTest {
protected:
    void SetUp() override
    {
        // The speakers are put in place before the base set-up, so whatever that set-up builds
        // already finds them.
        fixture.audioDevices.devices = twoSpeakers();
        ReceiverTest::SetUp();
    }

    // The uids of the buses that exist and play, once the set-up queue has run.
    std::multiset<std::string> liveBuses()
    {
        // Buses are started and torn down on a queue; without this the result would show the state
        // before the last change.
        fixture.time.runReady();
        std::multiset<std::string> uids;
        // The fake keeps destroyed outputs in its list, so they are filtered out here. The last
        // start names the device a bus is on now, and a multiset shows two buses on the same
        // device as two entries.
        for (const auto& output : fixture.outputs.outputs())
            if (!output->destroyed && output->playing)
                uids.insert(output->starts.back());
        return uids;
    }

    // The edit runs inside withPeer, which holds the mixer's lock meanwhile, so it should touch
    // the peer and nothing else. An unknown address fails the test, but the assertion leaves just
    // this helper: the caller goes on.
    template <typename Edit>
    void editPeer(const std::string& ip, Edit edit)
    {
        ASSERT_TRUE(mixer().withPeer(ip, edit)) << ip;
    }

    // 100 ms of a tone from each phone, through to the recorders.
    void play(const Ips& ips)
    {
        // Ten packets of 10 ms each. Every phone gets the same packet in a round, and the tone
        // runs on from one call to the next.
        for (int i = 0; i < 10; ++i) {
            const auto packet = m_tone.nextPacket();
            for (const auto& ip : ips)
                mixer().handleAudio(packet, ip);
        }
        fixture.time.runReady();
    }

    // The order is whatever the file system gives, so tests compare counts, or look at a name when
    // there is one file. The iterator throws if the folder does not exist.
    std::vector<fs::path> recordingFiles()
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(MacRecorder::folder(fixture.folders)))
            files.push_back(entry.path());
        return files;
    }

private:
    test::OpusTone m_tone;
};

} // namespace

TEST_F(PlayingPhones, SilentPhoneIsStoppedAfterFifteenSeconds)
{
    // Starts the tick that the advances below drive; the silent phone is dropped by it.
    rx().start(0);
    admit("10.0.0.2", "Bob");
    fixture.time.advance(14900ms);
    admit("10.0.0.3", "Ann");
    mixer().handleAudio(std::vector<uint8_t>(10, 0), "10.0.0.3"); // heard now
    fixture.time.advance(100ms);
    EXPECT_EQ(activeIps(), (Ips { "10.0.0.2", "10.0.0.3" })); // exactly 15 s is not more than 15 s
    // Now 15.1 s since Bob was admitted, and the first tick past the limit drops him.
    fixture.time.advance(100ms);
    EXPECT_EQ(activeIps(), (Ips { "10.0.0.3" }));
    EXPECT_FALSE(mixer().hasPeer("10.0.0.2"));
    EXPECT_EQ(notice(), "Bob stopped sending.");

    // For 8 s its leftover audio lists nothing.
    fixture.time.advance(7900ms);
    // The hold-off runs from the drop at 15.1 s to 23.1 s. This audio comes at 23.0 s and is
    // ignored; the next comes at 23.2 s and lists a request.
    audioFrom("10.0.0.2");
    EXPECT_TRUE(rx().incoming().empty());
    fixture.time.advance(200ms);
    audioFrom("10.0.0.2");
    EXPECT_EQ(pendingIps(), (Ips { "10.0.0.2" }));
}

TEST_F(PlayingPhones, HealthLevelAndTalkersComeFromTheMixer)
{
    // The rows sit on both sides of each limit. Two underruns are healthy even with 10 packets;
    // three are unhealthy with 60 packets and healthy with 61. A level has to be above 0.15 to
    // count as talking, so 0.16 does.
    const struct {
        std::string ip;
        int underruns;
        int64_t packets;
        float level;
        bool muted;
        bool healthy;
        bool talks;
    } cases[] = {
        { "10.0.0.2", 2, 10, 0.2f, false, true, true },
        { "10.0.0.3", 3, 60, 0.9f, true, false, false }, // 60 is not below 60; muted phones do not talk
        { "10.0.0.4", 3, 61, 0.15f, false, true, false }, // exactly 0.15 is no talker
        { "10.0.0.5", 0, 0, 0.16f, false, true, true },
    };
    for (const auto& c : cases) {
        admit(c.ip, "Phone " + c.ip);
        editPeer(c.ip, [&](RxPeer& peer) {
            for (int i = 0; i < c.underruns; ++i)
                underrun(peer.jb);
            peer.inbox->packets = c.packets;
            peer.level = c.level;
            peer.muted = c.muted;
        });
    }
    // The edits changed the mixer alone; the tick carries them into the model's list, level and
    // talkers.
    rx().tick();
    Ips talkers;
    for (const auto& c : cases) {
        const auto& phone = *std::find_if(rx().active().begin(), rx().active().end(), [&](auto& p) { return p.ip == c.ip; });
        EXPECT_EQ(phone.healthy, c.healthy) << c.ip;
        if (c.talks)
            talkers.push_back("Phone " + c.ip);
    }
    // Talkers are names, not addresses, in the order the phones were admitted.
    EXPECT_EQ(rx().talkers(), talkers);
    EXPECT_EQ(rx().level(), 0.9f);

    rx().stopAll();
    rx().tick();
    EXPECT_EQ(rx().level(), 0.0f);
    EXPECT_TRUE(rx().talkers().empty());
}

TEST_F(PlayingPhones, ListIsPublishedOnlyWhenItChanges)
{
    admit("10.0.0.2", "Bob");
    int announcements = 0;
    auto token = rx().subscribe([&] { ++announcements; });
    // Both read the mixer again and find what is already published, so nobody is told.
    rx().refreshActive();
    rx().tick();
    EXPECT_EQ(announcements, 0);
    // Gain and mute are published at once, without waiting for a tick.
    rx().setGain("10.0.0.2", 1.5f);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(rx().active()[0].gain, 1.5f);
    rx().setMuted("10.0.0.2", true);
    EXPECT_TRUE(rx().active()[0].muted);
    rx().setMuted("10.0.0.9", true); // no such peer: nothing changes
    EXPECT_EQ(announcements, 2);
}

TEST_F(PlayingPhones, LevelsAreAnnouncedApartFromTheList)
{
    admit("10.0.0.2", "Bob");
    int listChanges = 0;
    int levelChanges = 0;
    auto list = rx().subscribe([&] { ++listChanges; });
    auto levels = rx().levelChanges().subscribe([&] { ++levelChanges; });

    // 0.6 is above the talker limit, so the talkers change as well, and still the list's
    // subscribers are not called.
    editPeer("10.0.0.2", [](RxPeer& peer) { peer.level = 0.6f; }); // talking now
    rx().tick();
    EXPECT_EQ(listChanges, 0) << "views that show no level sleep through it";
    // At least one, because the test doesn't fix how many announcements a single tick makes for
    // level and talkers.
    EXPECT_GE(levelChanges, 1);
    EXPECT_EQ(rx().active()[0].level, 0.6f);
    EXPECT_EQ(rx().level(), 0.6f);
    EXPECT_EQ(rx().talkers(), (Ips { "Bob" }));

    levelChanges = 0;
    rx().tick(); // nothing moved
    EXPECT_EQ(levelChanges, 0);

    // A level and anything else at once is a change of the list.
    editPeer("10.0.0.2", [](RxPeer& peer) {
        peer.level = 0.1f;
        peer.muted = true;
    });
    rx().tick();
    EXPECT_EQ(listChanges, 1);
    EXPECT_TRUE(rx().active()[0].muted);
}

TEST_F(PlayingPhones, RoutesDecideWhichBusesRun)
{
    rx().setOutputUID("usb"); // no phone plays: no bus
    EXPECT_TRUE(liveBuses().empty());
    admit("10.0.0.2", "Bob");
    admit("10.0.0.3", "Ann");
    // One entry for two phones: phones with the same route share a bus.
    EXPECT_EQ(liveBuses(), (std::multiset<std::string> { "usb" }));

    // Just Ann moves. Bob still needs "usb", so that bus stays and a second one starts.
    rx().setRoute("10.0.0.3", "hdmi");
    EXPECT_EQ(rx().active()[1].route, "hdmi");
    EXPECT_EQ(liveBuses(), (std::multiset<std::string> { "usb", "hdmi" }));

    // A new choice moves every phone, also the one routed on its own.
    rx().setOutputUID("");
    EXPECT_EQ(rx().active()[0].route, "");
    EXPECT_EQ(rx().active()[1].route, "");
    EXPECT_EQ(liveBuses(), (std::multiset<std::string> { "" }));

    rx().stopPhone("10.0.0.2", true);
    // Ann still plays on the system output, so its bus outlives Bob. It goes with the last phone
    // on it.
    EXPECT_EQ(liveBuses(), (std::multiset<std::string> { "" }));
    rx().stopAll();
    EXPECT_TRUE(liveBuses().empty());
    EXPECT_TRUE(rx().active().empty());

    // Stopped phones are held off for 8 s.
    fixture.time.advance(7s);
    audioFrom("10.0.0.3");
    EXPECT_TRUE(rx().incoming().empty());
}

TEST_F(PlayingPhones, OutputThatDisappearsFallsBackToTheSystemOutput)
{
    rx().start(0);
    rx().setOutputUID("usb");
    admit("10.0.0.2", "Bob");
    // This also runs the set-up queue, so the bus exists and is the first output when its stream
    // is made to fail below.
    ASSERT_EQ(liveBuses(), (std::multiset<std::string> { "usb" }));
    ASSERT_EQ(rx().outputs().size(), 2u);

    // Unplugged: the bus's stream dies, the restart finds the phone still on it, and the model
    // looks at the devices again.
    fixture.audioDevices.devices->erase(fixture.audioDevices.devices->begin());
    fixture.outputs.outputs()[0]->changeConfiguration(true);
    // Run twice, since work done in the first pass can queue more: the bus restarts, then the
    // model reads the devices and moves the phone.
    fixture.time.runReady();
    fixture.time.runReady();
    ASSERT_EQ(rx().outputs().size(), 1u);
    EXPECT_EQ(rx().outputs()[0].uid, "hdmi");
    EXPECT_EQ(rx().outputUID(), "");
    // The stored choice is cleared along with the one in use.
    EXPECT_EQ(fixture.settings.text("rx.output"), "");
    EXPECT_EQ(rx().active()[0].route, "");
    EXPECT_EQ(liveBuses(), (std::multiset<std::string> { "" }));
}

TEST_F(PlayingPhones, RecordingStartsAndStopsPerPhone)
{
    admit("10.0.0.2", "Bob/iPhone");
    // Stopped before the phone sent anything to play: nothing is left to list.
    rx().toggleRecording("10.0.0.2");
    ASSERT_TRUE(rx().active()[0].recording);
    // The file is created when recording starts, not with the first audio, which is why stopping
    // without audio has to remove it.
    EXPECT_EQ(recordingFiles().size(), 1u);
    rx().toggleRecording("10.0.0.2");
    EXPECT_TRUE(recordingFiles().empty());
    EXPECT_TRUE(rx().recordings().empty());

    rx().toggleRecording("10.0.0.2");
    const auto files = recordingFiles();
    ASSERT_EQ(files.size(), 1u);
    // The slash in the phone's name would be a path separator, so it becomes a dash. "Bob-iPhone "
    // is 11 characters; what follows it in the name is left open.
    EXPECT_EQ(files[0].filename().string().substr(0, 11), "Bob-iPhone ");
    play({ "10.0.0.2" });
    EXPECT_TRUE(rx().recordings().empty()); // listed once it is finished

    rx().toggleRecording("10.0.0.2");
    EXPECT_FALSE(rx().active()[0].recording);
    ASSERT_EQ(rx().recordings().size(), 1u);
    EXPECT_EQ(rx().recordings()[0].url, files[0]);

    // From here creating a file fails: the phone must not be marked as recording, and the user is
    // told.
    fixture.recordingsFail = true;
    rx().toggleRecording("10.0.0.2");
    EXPECT_EQ(notice(), "Could not create the recording file.");
    EXPECT_FALSE(rx().active()[0].recording);
}

// A recording whose file stops taking audio (its disk filled) stops by itself and says why, by
// the phone's name, on the notice line and where a program without a window echoes failures.
// The phone plays on, and the file is listed with what it holds.
TEST_F(PlayingPhones, ARecordingThatCannotWriteStopsAndSaysWhy)
{
    struct Case {
        std::error_code error;
        std::string notice;
    };
    // A full disk and an exceeded quota give the same notice, any other error the general one.
    // EDQUOT has no std::errc constant, so its code is built by hand.
    const Case cases[] = {
        { std::make_error_code(std::errc::no_space_on_device), "Recording of Bob stopped: the disk is full." },
        { std::error_code(EDQUOT, std::generic_category()), "Recording of Bob stopped: the disk is full." },
        { std::make_error_code(std::errc::io_error), "Recording of Bob stopped: could not write the file." },
    };
    std::vector<std::string> echoed;
    rx().setFailureEcho([&](const std::string& text) { echoed.push_back(text); });
    admit("10.0.0.2", "Bob");
    // A tone of its own, because the fixture's is private and play() would send just ten packets.
    test::OpusTone tone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        fixture.recordingWritesFail = test::WriteFailure { 20, c.error };
        rx().toggleRecording("10.0.0.2");
        ASSERT_TRUE(rx().active()[0].recording);
        for (int i = 0; i < 30; ++i)
            mixer().handleAudio(tone.nextPacket(), "10.0.0.2");
        // The write failure reaches the model through the queue; until this runs, the phone still
        // counts as recording.
        fixture.time.runReady();
        EXPECT_EQ(notice(), c.notice);
        EXPECT_EQ(echoed.back(), c.notice);
        EXPECT_EQ(activeIps(), (Ips { "10.0.0.2" }));
        EXPECT_FALSE(rx().active()[0].recording);
        EXPECT_FALSE(mixer().snapshot().at(0).recording) << "the mixer still copies to the recorder";
    }
    // One echo for each failed recording, though 30 packets were sent to each.
    EXPECT_EQ(echoed.size(), std::size(cases));
    // These files hold some audio, so they are kept and listed, unlike a recording stopped before
    // any arrived.
    EXPECT_EQ(rx().recordings().size(), std::size(cases));
    EXPECT_EQ(recordingFiles().size(), std::size(cases));
}

TEST_F(PlayingPhones, NoRecordingFileForAnAddressThatDoesNotPlay)
{
    // Asking to record an unknown address neither leaves an empty file behind nor adds a phone to
    // the list.
    rx().toggleRecording("10.0.0.7");
    EXPECT_TRUE(recordingFiles().empty());
    EXPECT_TRUE(rx().active().empty());
}

TEST_F(PlayingPhones, RecordAllStartsAllOrStopsAll)
{
    rx().toggleRecordAll();
    EXPECT_EQ(notice(), "Nothing to record yet. Record starts when a phone plays here.");

    for (const char* ip : { "10.0.0.2", "10.0.0.3", "10.0.0.4" })
        admit(ip, ip);
    // The flags in the order the phones were admitted.
    const auto recording = [&] {
        std::vector<bool> flags;
        for (const auto& phone : rx().active())
            flags.push_back(phone.recording);
        return flags;
    };
    rx().toggleRecording("10.0.0.3");
    ASSERT_EQ(recording(), (std::vector<bool> { false, true, false }));
    // Gives this recording audio, or stopping it would remove the file and the counts below would
    // be one short.
    play({ "10.0.0.3" });
    rx().toggleRecordAll(); // one records: all stop
    EXPECT_EQ(recording(), (std::vector<bool> { false, false, false }));
    EXPECT_EQ(rx().recordings().size(), 1u);
    rx().toggleRecordAll(); // none records: all start
    EXPECT_EQ(recording(), (std::vector<bool> { true, true, true }));
    // The finished file from before and three new ones.
    EXPECT_EQ(recordingFiles().size(), 4u);
    play({ "10.0.0.2", "10.0.0.3", "10.0.0.4" });
    rx().stopAll(); // stopping closes the recordings, which are then listed
    EXPECT_EQ(rx().recordings().size(), 4u);
}

TEST_F(PlayingPhones, MonitorPlaysTheMicrophoneOnTheOutputChosenWhenItStarted)
{
    // The monitor is a peer of the mixer under its own key, with a route taken from the output
    // chosen at this moment.
    rx().setOutputUID("hdmi");
    rx().setMonitor(true);
    EXPECT_TRUE(rx().monitor());
    fixture.monitorMic.push(std::vector<float>(480, 0.25f));
    std::string route;
    ASSERT_TRUE(mixer().withPeer(MacReceiver::kLocalKey, [&](RxPeer& peer) { route = peer.route; }));
    EXPECT_EQ(route, "hdmi");
    EXPECT_EQ(liveBuses(), (std::multiset<std::string> { "hdmi" }));
    EXPECT_TRUE(rx().active().empty()); // the monitor is no phone

    // A new choice moves phones but not the running monitor: more audio arrives and its bus stays
    // on "hdmi".
    rx().setOutputUID("usb");
    fixture.monitorMic.push(std::vector<float>(480, 0.25f));
    mixer().withPeer(MacReceiver::kLocalKey, [&](RxPeer& peer) { route = peer.route; });
    EXPECT_EQ(route, "hdmi");
    EXPECT_EQ(liveBuses(), (std::multiset<std::string> { "hdmi" }));

    rx().setMonitor(false);
    EXPECT_EQ(fixture.monitorMic.stops, 1);
    EXPECT_FALSE(mixer().hasPeer(MacReceiver::kLocalKey));
    EXPECT_TRUE(liveBuses().empty());
}

TEST_F(PlayingPhones, MonitorWithoutMicrophoneTurnsItselfOff)
{
    // The microphone refuses to start, so the switch goes back to off by itself and no bus is left
    // running for it.
    fixture.monitorMic.startSucceeds = false;
    rx().setMonitor(true);
    EXPECT_FALSE(rx().monitor());
    EXPECT_EQ(notice(),
              "Quillon can't open the microphone: none is connected, or the sound server (PulseAudio or PipeWire) is not "
              "running. Connect one or start the sound server, then try again.");
    EXPECT_TRUE(liveBuses().empty());
}
