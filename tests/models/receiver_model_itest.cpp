#include "audio/audio_format.h"
#include "audio/mac_receiver.h"
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "models/shared_notices.h"
#include "platform/linux/ffmpeg_aac_writer.h"
#include "platform/linux/ffmpeg_audio_file_info.h"
#include "platform/linux/ffmpeg_audio_player.h"
#include "platform/linux/linux_dispatch.h"
#include "platform/linux/pulse_audio_devices.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_mic_source.h"
#include "platform/linux/pulse_system_audio_source.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/eventually.h"
#include "support/model_fixture.h"
#include "support/opus_tone.h"
#include "support/pulse_test_tools.h"
#include "support/simulated_phone.h"
#include "wire/phone_port.h"
#include "wire/udp_endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr const char* kDesktop = "127.0.0.2";
constexpr double kToneHz = 440;
constexpr int kRate = AudioFormat::kSampleRate;

// The system clock, which the test can move forward at once (wall time and uptime alike), so
// that 15 s and 20 s rules need no waiting. Timers keep real time.
class SkippingClock final : public Clock {
public:
    int64_t uptimeUs() const override { return m_real.uptimeUs() + m_skippedUs.load(); }
    WallTime now() const override { return m_real.now() + static_cast<double>(m_skippedUs.load()) / 1e6; }
    void skip(std::chrono::microseconds by) { m_skippedUs += by.count(); }

private:
    SystemClock m_real;
    std::atomic<int64_t> m_skippedUs { 0 };
};

// The whole desktop on a real sound server (outputs, devices, microphones), real recordings and a
// real main queue, bound to 127.0.0.2; phones on 127.0.0.3 and up. The model lives on the main
// queue: everything that touches it runs there. `Server` is the shared test server, or one of
// the test's own.
template <typename Server>
class DesktopTest : public Server {
protected:
    void SetUp() override
    {
        Server::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        onMain([&] {
            model = std::make_shared<MacModel>(services);
            model->start();
        });
        ASSERT_EQ(model->endpoint()->port(), kPhonePort);
    }

    void TearDown() override
    {
        onMain([&] { model.reset(); });
    }

    template <typename Work>
    void onMain(Work work)
    {
        main.sync([&] { work(); });
    }
    template <typename Read>
    auto read(Read read)
    {
        decltype(read(std::declval<ReceiverModel&>())) value {};
        main.sync([&] { value = read(model->rx()); });
        return value;
    }
    bool eventually(const std::function<bool(ReceiverModel&)>& condition, std::chrono::milliseconds limit = 5s)
    {
        return test::eventually(main, [&] { return condition(model->rx()); }, limit);
    }

    // `seconds` of the tone, one 10 ms packet every 10 ms.
    static void stream(test::SimulatedPhone& phone, test::OpusTone& tone, double seconds)
    {
        const auto start = Steady::now();
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            std::this_thread::sleep_until(start + i * 10ms);
            phone.sendRaw(tone.nextPacket(), kDesktop);
        }
    }

    ThreadSerialQueue main { "main", QueuePriority::userInteractive };
    LinuxDispatch dispatch { main };
    SkippingClock clock;
    // Settings, host, browser, desktop capture, folders, power, notifications and login item stay
    // the unit tests' fakes; the fixture's virtual time and fake sound devices go unused.
    test::ModelFixture fakes;
    PulseContext pulse;
    PulseAudioDevices devices { pulse };
    FfmpegAudioFileInfo audioFileInfo;
    ModelServices services {
        dispatch, clock, fakes.settings, fakes.hostInfo, fakes.dnsSd, fakes.mediaKeys, fakes.hotKeys,
        fakes.systemAudio.factory(),
        [this] { return std::make_unique<PulseMicSource>(pulse); },
        PulseAudioOutput::factory(pulse), devices, fakes.folders, FfmpegAacWriter::create, audioFileInfo,
        FfmpegAudioPlayer::factory(PulseAudioOutput::factory(pulse), main), fakes.power, fakes.notifier,
        fakes.appState, fakes.loginItem, [] { return std::make_shared<UDPEndpoint>(kDesktop); },
    };
    std::shared_ptr<MacModel> model;
};

using ReceiverItest = DesktopTest<test::SharedPulseTest>;

TEST_F(ReceiverItest, AllowedPhonePlaysOnTheSinkAfterTheSyncDelay)
{
    onMain([&] { model->rx().setDelayMs(200); });

    test::SimulatedPhone phone("127.0.0.3");
    phone.sendControl(ControlType::playRequest, "Pixel\x01voice", kDesktop);
    ASSERT_TRUE(eventually([](ReceiverModel& rx) { return rx.incoming().size() == 1; }));
    const IncomingRequest request = read([](ReceiverModel& rx) { return rx.incoming()[0]; });
    EXPECT_EQ(request.name, "Pixel");
    EXPECT_EQ(request.kind, "voice");

    onMain([&] { model->rx().accept(request, false); });
    ASSERT_TRUE(phone.waitForControl(ControlType::accept, 2)); // now and 0.3 s later
    ASSERT_TRUE(phone.waitForControl(ControlType::hostInfo, 1));
    EXPECT_EQ(phone.receivedControl(ControlType::hostInfo)[0].text(), "100,1|Studio");

    test::Recorder monitor(sink + ".monitor");
    const auto recordingSince = Steady::now();
    std::this_thread::sleep_for(300ms);
    const auto firstSent = Steady::now();
    test::OpusTone tone(kToneHz, 0.5f);
    stream(phone, tone, 2.0);
    std::this_thread::sleep_for(500ms);
    const std::vector<float> mono = test::channel(monitor.finish(), 2, 0);

    const auto loud = std::find_if(mono.begin(), mono.end(), [](float s) { return std::abs(s) > 0.05f; });
    ASSERT_NE(loud, mono.end()) << "nothing reached the sink";
    const double onset = double(loud - mono.begin()) / kRate;
    const double sent = std::chrono::duration<double>(firstSent - recordingSince).count();
    std::cout << "[ measured ] the tone reached the monitor " << (onset - sent) * 1000 << " ms after it was sent\n";
    EXPECT_GT(onset - sent, 0.15); // held back by the 200 ms sync delay (the recorder starts up to ~20 ms late)
    EXPECT_LT(onset - sent, 0.6);
    ASSERT_GT(mono.end() - loud, kRate + kRate / 5);
    const std::vector<float> steady(loud + kRate / 5, loud + kRate / 5 + kRate / 2); // 220 whole cycles
    EXPECT_NEAR(test::toneAmplitude(steady, kToneHz), 0.5, 0.08);
}

TEST_F(ReceiverItest, PhoneThatOnlyStreamsAsksOnceEveryTwoSeconds)
{
    test::SimulatedPhone phone("127.0.0.4", 9000);
    std::atomic<bool> done = false;
    std::thread streaming([&] {
        test::OpusTone tone;
        stream(phone, tone, 4.5);
        done = true;
    });
    std::vector<double> listedAt;
    const auto start = Steady::now();
    while (!done) {
        onMain([&] {
            if (model->rx().incoming().empty())
                return;
            EXPECT_EQ(model->rx().incoming()[0].port, 8765);
            EXPECT_EQ(model->rx().incoming()[0].name, "Another phone");
            listedAt.push_back(std::chrono::duration<double>(Steady::now() - start).count());
            model->rx().handleControl(ControlType::stopPlaying, "", "127.0.0.4", 9000); // forget it, with no hold-off
        });
        std::this_thread::sleep_for(20ms);
    }
    streaming.join();
    ASSERT_EQ(listedAt.size(), 3u);
    EXPECT_NEAR(listedAt[1] - listedAt[0], 2.0, 0.2);
    EXPECT_NEAR(listedAt[2] - listedAt[1], 2.0, 0.2);
}

TEST_F(ReceiverItest, BlockedNameIsDeclinedAndHeldOffForTwentySeconds)
{
    onMain([&] { model->rx().setBlockedList({ "Eve" }); });
    test::SimulatedPhone eve("127.0.0.5");
    eve.sendControl(ControlType::playRequest, "Eve\x01music", kDesktop);
    ASSERT_TRUE(eve.waitForControl(ControlType::decline, 2));

    // Its audio lists nothing and is not answered while it is held off.
    test::OpusTone tone;
    stream(eve, tone, 2.5);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(eve.receivedControl(ControlType::decline).size(), 2u);
    EXPECT_TRUE(read([](ReceiverModel& rx) { return rx.incoming().empty(); }));

    // Over: its next audio asks as "Another phone", which nobody blocked.
    clock.skip(21s);
    stream(eve, tone, 0.1);
    ASSERT_TRUE(eventually([](ReceiverModel& rx) { return rx.incoming().size() == 1; }));
    EXPECT_EQ(read([](ReceiverModel& rx) { return rx.incoming()[0].name; }), "Another phone");
}

TEST_F(ReceiverItest, SilentPhoneIsStoppedWithANotice)
{
    onMain([&] { model->rx().setTrusted("Quiet", true); });
    test::SimulatedPhone phone("127.0.0.6");
    phone.sendControl(ControlType::playRequest, "Quiet\x01music", kDesktop);
    ASSERT_TRUE(eventually([](ReceiverModel& rx) { return rx.active().size() == 1; }));
    test::OpusTone tone;
    stream(phone, tone, 0.5);
    std::this_thread::sleep_for(200ms); // the last datagrams are in

    clock.skip(15s);
    ASSERT_TRUE(eventually([](ReceiverModel& rx) { return rx.active().empty(); }, 2s));
    std::optional<std::string> notice;
    onMain([&] { notice = model->notice(); });
    EXPECT_EQ(notice, "Quiet stopped sending.");
    EXPECT_TRUE(phone.receivedControl(ControlType::stopSending).empty()); // the phone is not told
}

TEST_F(ReceiverItest, DelayQueryIsAnswered)
{
    test::SimulatedPhone phone("127.0.0.7", 9100);
    phone.sendControl(ControlType::delayQuery, "abc", kDesktop);
    ASSERT_TRUE(phone.waitForControl(ControlType::delayAnswer, 1));
    EXPECT_EQ(phone.receivedControl(ControlType::delayAnswer)[0].text(), "abc|65");
}

TEST_F(ReceiverItest, AutomaticRecordingIsListedWithItsDurationAfterTheStop)
{
    onMain([&] {
        model->rx().setRecordAll(true);
        model->rx().setTrusted("Rec", true);
    });
    test::SimulatedPhone phone("127.0.0.8");
    phone.sendControl(ControlType::playRequest, "Rec\x01music", kDesktop);
    ASSERT_TRUE(eventually([](ReceiverModel& rx) { return rx.active().size() == 1 && rx.active()[0].recording; }));
    EXPECT_TRUE(read([](ReceiverModel& rx) { return rx.recordings().empty(); }));

    test::OpusTone tone;
    stream(phone, tone, 1.5);
    std::this_thread::sleep_for(100ms);
    phone.sendControl(ControlType::stopPlaying, "", kDesktop);
    // Listed at once; its length follows, read off the main thread.
    ASSERT_TRUE(eventually([](ReceiverModel& rx) { return rx.recordings().size() == 1 && !rx.recordings()[0].measuring; }));
    const RecordingItem item = read([](ReceiverModel& rx) { return rx.recordings()[0]; });
    EXPECT_EQ(item.url.filename().string().substr(0, 4), "Rec ");
    EXPECT_EQ(item.url.extension(), ".m4a");
    EXPECT_GT(item.size, 1000);
    EXPECT_NEAR(item.seconds, 1.5, 0.1);
}

// A server of the test's own, which it stops and starts again.
class OwnServer : public test::PrivatePulseTest {
protected:
    OwnServer() : PrivatePulseTest({ "speakers" }) {}
};

class SoundServerItest : public DesktopTest<OwnServer> {
protected:
    void SetUp() override
    {
        fakes.settings.setTextList("rx.trusted", { "Trusted Pixel" }); // read as the model is made
        DesktopTest::SetUp();
    }

    // Our playback streams on the server, as its own listing has them (0 when it does not answer).
    size_t playbackStreams() const
    {
        const std::string listed = server.pactl("list short sink-inputs").value_or("");
        return static_cast<size_t>(std::count(listed.begin(), listed.end(), '\n'));
    }
};

TEST_F(SoundServerItest, APlayingPhoneIsHeardAgainOnceTheServerIsBack)
{
    // A trusted phone that keeps playing the whole time.
    test::SimulatedPhone phone("127.0.0.3");
    phone.sendControl(ControlType::playRequest, "Trusted Pixel\x01music", kDesktop);
    ASSERT_TRUE(phone.waitForControl(ControlType::accept, 1));
    std::atomic<bool> playing { true };
    std::thread sender([&] {
        test::OpusTone tone(kToneHz, 0.5f);
        const auto start = Steady::now();
        for (int i = 0; playing; ++i) {
            std::this_thread::sleep_until(start + i * 10ms);
            phone.sendRaw(tone.nextPacket(), kDesktop);
        }
    });
    struct Join {
        std::atomic<bool>& playing;
        std::thread& sender;
        ~Join()
        {
            playing = false;
            sender.join();
        }
    } join { playing, sender };
    ASSERT_TRUE(test::eventually([&] { return playbackStreams() == 1; }, 10s)) << "never played";

    server.crash();
    EXPECT_TRUE(eventually([](ReceiverModel& rx) { return !rx.soundServerReachable(); }, 10s));
    EXPECT_EQ(read([this](ReceiverModel&) { return model->notice().value_or(""); }), SharedNotices::soundServerOff);
    EXPECT_EQ(read([](ReceiverModel& rx) { return rx.active().size(); }), 1u) << "still admitted";

    ASSERT_TRUE(server.start()) << "the server did not start again";
    // The context tries again at most 2 s apart; a busy machine takes its time to play.
    EXPECT_TRUE(eventually([](ReceiverModel& rx) { return rx.soundServerReachable(); }, 15s));
    EXPECT_TRUE(test::eventually([&] { return playbackStreams() == 1; }, 15s))
        << "the phone is not heard again; the server's sinks:\n" << server.pactl("list short sinks").value_or("");
    EXPECT_EQ(read([](ReceiverModel& rx) { return rx.active().size(); }), 1u);

    // The desktop's sound can be captured again, on the same connection.
    PulseSystemAudioSource capture(pulse, main, SystemAudioSource::Handlers {});
    EXPECT_EQ(test::startAndWait(capture), std::nullopt);
}

} // namespace
} // namespace quillon
