#include "audio/mac_receiver.h"
#include "models/receiver_model.h"
#include "support/model_loopback.h"
#include "support/opus_tone.h"
#include "support/simulated_phone.h"

#include <future>
#include <thread>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ModelFixture;
using quillon::test::SimulatedPhone;

namespace {

class ReceiverLoopback : public test::ModelLoopback {
protected:
    ReceiverModel& rx() { return model->rx(); }

    // Runs main-queue work until `phone` got `count` datagrams of `type`.
    bool pumpFor(const SimulatedPhone& phone, ControlType type, size_t count)
    {
        return pumpUntil([&] { return phone.receivedControl(type).size() >= count; });
    }

    // Lets datagrams in flight arrive, then what `phone` got of `type`: their ports.
    std::vector<uint16_t> settled(const SimulatedPhone& phone, ControlType type)
    {
        std::this_thread::sleep_for(50ms);
        std::vector<uint16_t> ports;
        for (const auto& datagram : phone.receivedControl(type)) {
            EXPECT_EQ(datagram.text(), "");
            ports.push_back(datagram.port);
        }
        return ports;
    }
};

using Ports = std::vector<uint16_t>;

} // namespace

TEST_F(ReceiverLoopback, AnswersGoTwiceToTheAskingPortAndTwiceTo8765)
{
    SimulatedPhone phone("127.0.0.3", 9000);
    SimulatedPhone home("127.0.0.3"); // the same phone's port 8765
    rx().setTrusted("Bob", true);

    phone.sendControl(ControlType::playRequest, "Bob\x01voice", kDesktop);
    ASSERT_TRUE(pumpUntil([&] { return !rx().active().empty(); }));
    fixture.time.advance(300ms);
    ASSERT_TRUE(phone.waitForControl(ControlType::accept, 2));
    ASSERT_TRUE(home.waitForControl(ControlType::accept, 2));
    EXPECT_EQ(settled(phone, ControlType::accept).size(), 2u);
    EXPECT_EQ(settled(home, ControlType::accept).size(), 2u);
    ASSERT_TRUE(home.waitForControl(ControlType::hostInfo, 1)); // host information on acceptance, once, to 8765
    EXPECT_EQ(home.receivedControl(ControlType::hostInfo)[0].text(), "100,1|Studio");
    EXPECT_TRUE(phone.receivedControl(ControlType::hostInfo).empty());

    // Asked again while playing: told again, nothing else.
    phone.clear();
    home.clear();
    phone.sendControl(ControlType::playRequest, "Bob\x01voice", kDesktop);
    ASSERT_TRUE(pumpFor(phone, ControlType::accept, 1));
    fixture.time.advance(300ms);
    ASSERT_TRUE(home.waitForControl(ControlType::accept, 2));
    EXPECT_EQ(settled(phone, ControlType::accept).size(), 2u);
    EXPECT_TRUE(home.receivedControl(ControlType::hostInfo).empty());
    EXPECT_TRUE(rx().incoming().empty());
}

TEST_F(ReceiverLoopback, RefusalsAnswerExplicitRequestsAndTheFirstImplicitOne)
{
    SimulatedPhone eve("127.0.0.3");
    SimulatedPhone streaming("127.0.0.4", 9000);
    SimulatedPhone streamingHome("127.0.0.4");
    rx().setDnd(true);

    eve.sendControl(ControlType::playRequest, "Eve\x01music", kDesktop);
    ASSERT_TRUE(pumpFor(eve, ControlType::decline, 1));
    eve.sendControl(ControlType::playRequest, "Eve\x01music", kDesktop);
    ASSERT_TRUE(pumpFor(eve, ControlType::decline, 2));

    // A phone that only streams: one refusal (to 8765, where implicit requests are answered),
    // then nothing while every implicit request renews its hold-off.
    test::OpusTone tone;
    for (int second = 0; second < 30; ++second) {
        streaming.sendRaw(tone.nextPacket(), kDesktop);
        std::this_thread::sleep_for(5ms);
        fixture.time.advance(1s);
        fixture.time.runReady();
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(settled(streamingHome, ControlType::decline), (Ports { 8765, 8765 }));
    EXPECT_TRUE(streaming.receivedControl(ControlType::decline).empty());
    EXPECT_TRUE(rx().incoming().empty());
}

TEST_F(ReceiverLoopback, StreamingWithoutAskingRaisesOneRequestEveryTwoSeconds)
{
    SimulatedPhone phone("127.0.0.3", 9000);
    test::OpusTone tone;
    ASSERT_TRUE(pumpUntil([&] { return model->endpoint()->isOpen(); }));
    // 5 s of audio, a datagram every 100 ms: a request at 0, 2 and 4 s. Where one is due the test
    // waits for it in real time (a busy machine may hand the datagram over late); elsewhere none
    // may show.
    for (int step = 0; step < 50; ++step) {
        phone.sendRaw(tone.nextPacket(), kDesktop);
        if (step % 20 == 0) {
            ASSERT_TRUE(pumpUntil([&] { return !rx().incoming().empty(); })) << "no request at step " << step;
            const IncomingRequest& request = rx().incoming()[0];
            EXPECT_EQ(request.port, 8765); // not the port the audio came from
            EXPECT_EQ(request.name, "Another phone");
            rx().handleControl(ControlType::stopPlaying, "", "127.0.0.3", 9000); // forget it, without a hold-off
        } else {
            std::this_thread::sleep_for(3ms);
            fixture.time.runReady();
            EXPECT_TRUE(rx().incoming().empty()) << "a request at step " << step;
        }
        fixture.time.advance(100ms);
    }
}

TEST_F(ReceiverLoopback, AdmittedAudioReachesTheMixerAndRaisesNoRequest)
{
    SimulatedPhone phone("127.0.0.3");
    rx().accept(IncomingRequest { "127.0.0.3", 8765, "Bob", "voice", fixture.time.now() }, false);
    test::OpusTone tone;
    for (int i = 0; i < 20; ++i)
        phone.sendRaw(tone.nextPacket(), kDesktop);
    ASSERT_TRUE(pumpUntil([&] {
        const auto peers = rx().receiver()->snapshot();
        return !peers.empty() && peers[0].packets == 20;
    }));
    fixture.time.advance(3s);
    EXPECT_TRUE(rx().incoming().empty());
}

TEST_F(ReceiverLoopback, DelayQueryIsAnsweredOnceToItsSenderWithoutTheMainQueue)
{
    // The main queue never runs here: the answer comes from the network queue.
    SimulatedPhone phone("127.0.0.3", 9000);
    phone.sendControl(ControlType::delayQuery, "abc", kDesktop);
    ASSERT_TRUE(phone.waitForControl(ControlType::delayAnswer, 1));
    EXPECT_EQ(phone.receivedControl(ControlType::delayAnswer)[0].text(), "abc|65");

    rx().setDelayMs(900); // the mixer's 400 is what counts
    phone.sendControl(ControlType::delayQuery, std::string(60, 'q'), kDesktop);
    ASSERT_TRUE(phone.waitForControl(ControlType::delayAnswer, 2));
    EXPECT_EQ(phone.receivedControl(ControlType::delayAnswer)[1].text(), std::string(60, 'q')); // the answer is cut to 60 bytes
    phone.sendControl(ControlType::delayQuery, "x", kDesktop);
    ASSERT_TRUE(phone.waitForControl(ControlType::delayAnswer, 3));
    EXPECT_EQ(phone.receivedControl(ControlType::delayAnswer)[2].text(), "x|425");
    fixture.time.advance(1s);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(phone.receivedControl(ControlType::delayAnswer).size(), 3u);
}

// Fault: the network thread read the delay under the mixer's lock, so a query waited behind
// whoever held it (a render, or a thread that a render waits for).
TEST_F(ReceiverLoopback, DelayQueryIsAnsweredWhileTheMixersLockIsHeld)
{
    const std::shared_ptr<MacReceiver> mixer = rx().receiver();
    mixer->accept("127.0.0.9", "Held", "");
    SimulatedPhone phone("127.0.0.3", 9000);
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        mixer->withPeer("127.0.0.9", [&](RxPeer&) {
            held.set_value();
            release.get_future().wait();
        });
    });
    held.get_future().wait();
    phone.sendControl(ControlType::delayQuery, "abc", kDesktop);
    const bool answered = phone.waitForControl(ControlType::delayAnswer, 1);
    release.set_value();
    holder.join();
    EXPECT_TRUE(answered);
}

TEST_F(ReceiverLoopback, StopTellsThePhoneTwiceOn8765)
{
    SimulatedPhone bob("127.0.0.3");
    SimulatedPhone ann("127.0.0.4");
    for (const auto* phone : { &bob, &ann })
        rx().accept(IncomingRequest { phone->address(), 9000, phone->address(), "voice", fixture.time.now() }, false);
    rx().stopAll();
    fixture.time.advance(300ms);
    ASSERT_TRUE(bob.waitForControl(ControlType::stopSending, 2));
    ASSERT_TRUE(ann.waitForControl(ControlType::stopSending, 2));
    EXPECT_EQ(settled(bob, ControlType::stopSending), (Ports { 8765, 8765 }));

    // The phone's own "$" stops it silently.
    rx().accept(IncomingRequest { "127.0.0.3", 8765, "Bob", "voice", fixture.time.now() }, false);
    bob.clear();
    bob.sendControl(ControlType::stopPlaying, "", kDesktop);
    ASSERT_TRUE(pumpUntil([&] { return rx().active().empty(); }));
    EXPECT_EQ(model->notice(), "Bob stopped sending.");
    fixture.time.advance(1s);
    EXPECT_TRUE(settled(bob, ControlType::stopSending).empty());
}

TEST_F(ReceiverLoopback, HostInformationEveryTwelveSecondsToEachPhoneOnce)
{
    fixture.hostInfo.setName(std::string(50, 'M'));
    fixture.power.list = std::vector<PowerSource::Description> { { 3, 4, false, "Battery Power" } };
    SimulatedPhone discovered("127.0.0.3");
    SimulatedPhone both("127.0.0.4");
    SimulatedPhone playing("127.0.0.5");

    fixture.time.advance(12s); // nobody to tell yet
    std::this_thread::sleep_for(50ms);
    for (const auto* phone : { &discovered, &both, &playing })
        EXPECT_TRUE(phone->receivedControl(ControlType::hostInfo).empty());

    fixture.discover("Phone-3", "127.0.0.3");
    fixture.discover("Phone-4", "127.0.0.4");
    for (const char* ip : { "127.0.0.4", "127.0.0.5" })
        rx().accept(IncomingRequest { ip, 8765, ip, "voice", fixture.time.now() }, false);
    for (auto* phone : { &discovered, &both, &playing }) {
        std::this_thread::sleep_for(20ms);
        phone->clear();
    }

    fixture.time.advance(12s);
    for (const auto* phone : { &discovered, &both, &playing }) {
        ASSERT_TRUE(phone->waitForControl(ControlType::hostInfo, 1)) << phone->address();
        std::this_thread::sleep_for(50ms);
        ASSERT_EQ(phone->receivedControl(ControlType::hostInfo).size(), 1u) << phone->address();
        EXPECT_EQ(phone->receivedControl(ControlType::hostInfo)[0].text(), "75,0|" + std::string(40, 'M'));
    }
}

TEST(ReceiverStart, WithoutASocketTheModelStillStartsOnPortZero)
{
    ModelFixture fixture("192.0.2.1"); // no address of this machine: every bind fails
    auto model = fixture.makeModel();
    model->start();
    ASSERT_EQ(fixture.dnsSd.publications().size(), 1u);
    EXPECT_EQ(fixture.dnsSd.publications()[0].port, 0);
    EXPECT_EQ(model->discovery().ownServiceName(), fixture.dnsSd.publications()[0].name);
    fixture.time.advance(100ms); // the tick runs
    EXPECT_EQ(fixture.notifier.permissionRequests, 1);
}
