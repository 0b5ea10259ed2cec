/*
 * Runs the started model on real loopback sockets and checks what it receives, what it sends and
 * how it starts when its port is not free. Simulated phones send and collect datagrams, while
 * timers such as repeated copies and settings checks follow the fixture's virtual clock. A test
 * therefore advances the clock to make something due and then waits in real time for the socket.
 * Checks that nothing more was sent need a short real sleep, as a stray datagram would otherwise
 * be missed.
 */
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "support/model_fixture.h"
#include "support/model_loopback.h"
#include "support/port_holder.h"
#include "support/simulated_phone.h"
#include "wire/phone_port.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ModelFixture;
using quillon::test::SimulatedPhone;

namespace {

using MacModelLoopback = quillon::test::ModelLoopback;

} // namespace

TEST_F(MacModelLoopback, PhoneReportsReachTheModelInArrivalOrder)
{
    SimulatedPhone phone("127.0.0.3");
    // Volume 40 comes first and 41 last, so waiting for 41 waits for the final datagram. If the
    // two statuses were handled in reverse, the volume would end at 40 and the wait would fail.
    phone.sendControl(ControlType::playbackStatus, "playing,40", kDesktop);
    phone.sendControl(ControlType::hostInfo, "77,1|kitchen", kDesktop);
    phone.sendControl(ControlType::poolSong, "s9|Tune", kDesktop);
    phone.sendControl(ControlType::autoDj, "order", kDesktop);
    phone.sendControl(ControlType::playbackStatus, "paused,41", kDesktop);
    ASSERT_TRUE(pumpUntil([&] {
        return model->phones().count("127.0.0.3") && model->phones().at("127.0.0.3").volume == 41;
    }));
    const PhoneState& state = model->phones().at("127.0.0.3");
    EXPECT_EQ(state.playing, false);
    // "77,1|kitchen" splits into battery 77, charging 1 and the room after the bar. The later
    // playback status must leave these fields as they are.
    EXPECT_EQ(state.battery, 77);
    EXPECT_TRUE(state.charging);
    EXPECT_EQ(state.room, "kitchen");
    EXPECT_EQ(model->dj(), "order");
    ASSERT_EQ(model->songs().size(), 1u);
    EXPECT_EQ(model->songs()[0], (PoolSong { "127.0.0.3", "s9", "Tune" }));
}

TEST_F(MacModelLoopback, CopiesArriveNowAndAfterPointThreeAndPointSixSeconds)
{
    SimulatedPhone phone("127.0.0.3");
    model->sendPlaySong("127.0.0.3", std::string(70, 'x'));
    ASSERT_TRUE(phone.waitForControl(ControlType::playSong, 1));
    // 299 ms is the last moment before the second copy is due, and the single millisecond after it
    // reaches 300. The two steps together pin the delay from both sides.
    fixture.time.advance(299ms);
    // The virtual clock does not move the socket, so this real pause gives a copy sent too early
    // the time to arrive and be counted.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(phone.receivedControl(ControlType::playSong).size(), 1u);
    fixture.time.advance(1ms);
    ASSERT_TRUE(phone.waitForControl(ControlType::playSong, 2));
    fixture.time.advance(300ms);
    ASSERT_TRUE(phone.waitForControl(ControlType::playSong, 3));
    for (const auto& copy : phone.receivedControl(ControlType::playSong)) {
        EXPECT_EQ(copy.text(), std::string(60, 'x')); // cut to 60 bytes
        EXPECT_EQ(copy.port, kPhonePort);
    }

    phone.clear();
    // The colon goes out as a bar. A full second covers the 0.3 and 0.6 second marks, yet two
    // copies are expected here, where a song gets three.
    model->sendTVCommand("display:now", "127.0.0.3");
    fixture.time.advance(1s);
    ASSERT_TRUE(phone.waitForControl(ControlType::tvCommand, 2));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(phone.receivedControl(ControlType::tvCommand).size(), 2u);
    EXPECT_EQ(phone.receivedControl(ControlType::tvCommand)[0].text(), "display|now");

    phone.clear();
    // The invalid host must not stop the command from reaching the valid one. Nothing is known yet
    // about whether the phone plays, so the toggle goes out as a pause.
    model->sendCommand("play_pause_toggle", std::vector<std::string> { "127.0.0.3", "not-an-ip" });
    ASSERT_TRUE(phone.waitForControl(ControlType::transport, 1));
    EXPECT_EQ(phone.receivedControl(ControlType::transport)[0].text(), "pause");
}

TEST_F(MacModelLoopback, StartRunsOnce)
{
    const uint16_t port = model->endpoint()->port();
    // The model is already running, so these are repeated starts. They must neither bind a new
    // port nor add a second browse.
    model->start();
    model->start();
    EXPECT_EQ(model->endpoint()->port(), port);
    EXPECT_EQ(fixture.dnsSd.browses().size(), 1u);
}

TEST(MacModelStart, ShowsTheNoticeWhenNoPortCanBeOpenedAndGoesOn)
{
    ModelFixture fixture("192.0.2.1"); // not an address of this machine: every bind fails
    auto model = fixture.makeModel();
    model->start();
    EXPECT_EQ(model->notice(), "Could not open the network port. Check that no other app uses it.");
    // A closed endpoint does not end the start: discovery is still browsing, and commands still
    // update the recorded phone state.
    EXPECT_FALSE(model->endpoint()->isOpen());
    EXPECT_EQ(fixture.dnsSd.browses().size(), 1u);
    model->sendCommand("play", std::vector<std::string> { "127.0.0.3" }); // sends nothing, still records
    EXPECT_EQ(model->phones().at("127.0.0.3").playing, true);
}

// Another program (another user's Quillon, say) holds 8765 and asked for reuse as if to share it:
// the desktop listens on a port of its own, advertises that one, is heard there, and says which.
TEST(MacModelStart, APortHeldElsewhereIsToldWithThePortListenedOnAndAdvertised)
{
    const test::PortHolder other("127.0.0.66", kPhonePort, { .address = true, .port = true });
    ASSERT_TRUE(other.bound()) << "127.0.0.66:8765 busy";
    ModelFixture fixture("127.0.0.66");
    auto model = fixture.makeModel();
    EXPECT_EQ(model->portNotice(), std::nullopt); // nothing to tell before the start
    model->start();

    const uint16_t port = model->listeningPort();
    // Zero is ruled out first, because it also differs from 8765 and would pass the next check
    // without any port being open.
    ASSERT_NE(port, 0);
    ASSERT_NE(port, kPhonePort);
    EXPECT_EQ(model->notice(), "Another program holds UDP port 8765, so Quillon listens on port " + std::to_string(port)
                                   + ". Phones that find this desktop reach it there, but phones' invitations expect "
                                     "8765: close that program and restart Quillon.");
    EXPECT_EQ(model->portNotice(), model->notice()); // still known once the notice has cleared
    ASSERT_EQ(fixture.dnsSd.publications().size(), 1u);
    EXPECT_EQ(fixture.dnsSd.publications()[0].port, port);

    SimulatedPhone phone("127.0.0.3");
    // Sent straight to the port that was advertised, so its arrival proves that the notice, the
    // advertisement and the open socket agree.
    phone.sendControl(ControlType::playbackStatus, "playing,40", "127.0.0.66", port);
    EXPECT_TRUE(test::pumpUntil(fixture.time, [&] { return model->phones().count("127.0.0.3") != 0; }));
}

// Rules edited in the settings while the desktop runs apply within a second.
TEST_F(MacModelLoopback, RulesEditedWhileRunningAnswerTheNextRequest)
{
    SimulatedPhone phone("127.0.0.3");
    // No call applies this edit. The model has to notice it by itself during the virtual second
    // that follows.
    fixture.settings.editOutside("rx.trusted", { "Ann" });
    fixture.time.advance(1s);
    // Byte 1 separates the name from the kind. The escape ends there only because 'm' is not a hex
    // digit; a word starting with a digit or a to f would be swallowed into it.
    phone.sendControl(ControlType::playRequest, "Ann\x01music", kDesktop);
    // An active entry together with an empty incoming list means that the request was accepted by
    // the trusted name, without waiting for an answer from the user.
    ASSERT_TRUE(pumpUntil([&] { return !model->rx().active().empty(); }));
    EXPECT_TRUE(phone.waitForControl(ControlType::accept, 1));
    EXPECT_TRUE(model->rx().incoming().empty());
}
