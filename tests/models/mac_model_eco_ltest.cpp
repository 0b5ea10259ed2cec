/*
 * Sets two complete desktop models against each other over loopback and checks what reaches the
 * far side: capabilities, a room joined by its code, and timed audio. The desktops have separate
 * virtual clocks, so runUntil() hands both to the stepper to keep the two sides moving together.
 * Tests wait for a condition within a limit before they read a peer or a room, because those
 * appear only once the models have been stepped.
 */
#include "audio/audio_streamer.h"
#include "audio/mac_receiver.h"
#include "eco/mac_eco.h"
#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "support/model_fixture.h"
#include "support/step_until.h"
#include "support/tone_link.h"
#include "wire/eco_settings_keys.h"
#include "wire/phone_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::ModelFixture;

namespace {

constexpr const char* kAddressA = "127.0.0.2";
constexpr const char* kAddressB = "127.0.0.3";

// One whole desktop with every sync feature on: the main model started as the app starts it, on
// fakes and in virtual time, on its own loopback address at 8765, and the other desktop found
// by its phone browser.
struct Desktop {
    Desktop(const char* address, const char* id, const char* otherName, const char* otherAddress)
        : fixture(address)
    {
        // The flags and the id go in before the model is made and started, because a feature
        // switched on later builds no sync participant.
        fixture.settings.setText("eco_flags", "all");
        SettingsKeys::ecoDeviceId.write(fixture.settings, id);
        model = fixture.makeModel();
        model->start();
        fixture.discover(otherName, otherAddress);
    }
    // Being open on another port does not count, as the desktops address each other at kPhonePort.
    bool bound() const { return model->endpoint()->isOpen() && model->endpoint()->port() == kPhonePort; }
    std::optional<EcoSync::PeerCaps> peer(const char* address) const { return model->macEco()->eco().peer(address); }
    std::vector<std::string> roster() const
    {
        std::vector<std::string> ids;
        // Without a room the list stays empty, so a wait for certain ids simply goes on.
        if (const auto& room = model->room().state())
            for (const EcoRoomMember& member : room->members)
                ids.push_back(member.id);
        // Sorted so that comparisons do not depend on the order in which a side lists its members.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Declared before model and so destroyed after it, since the model runs on this fixture's
    // settings and clock.
    ModelFixture fixture;
    std::shared_ptr<MacModel> model;
};

class TwoDesktops : public ::testing::Test {
protected:
    // Both members have started by now, so their ports are already bound or refused. A failure
    // here skips the test body.
    void SetUp() override { ASSERT_TRUE(a.bound() && b.bound()) << kAddressA << " and " << kAddressB << ":8765 must be free"; }

    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                  const std::function<void()>& step = {})
    {
        return test::stepUntil({ &a.fixture.time, &b.fixture.time }, done, limit, step);
    }
    bool capabilitiesExchanged() { return a.peer(kAddressB) && b.peer(kAddressA); }

    Desktop a { kAddressA, "a000", "Desk B", kAddressB };
    Desktop b { kAddressB, "b000", "Desk A", kAddressA };
};

} // namespace

TEST_F(TwoDesktops, ExchangeCapabilities)
{
    ASSERT_TRUE(runUntil([&] { return capabilitiesExchanged(); }, 5s));
    // Dereferenced below without a check, which the ASSERT above allows.
    const auto seenByA = a.peer(kAddressB);
    EXPECT_EQ(seenByA->id, "b000");
    EXPECT_EQ(seenByA->plat, 'm');
    EXPECT_EQ(seenByA->port, kPhonePort);
    // Compared as a whole (271), so an extra bit fails just like a missing one.
    EXPECT_EQ(seenByA->caps, 1 | 2 | 4 | 8 | 256);
    EXPECT_EQ(b.peer(kAddressA)->id, "a000");
}

TEST_F(TwoDesktops, ARoomMadeOnOneIsJoinedByCodeFromTheOther)
{
    ASSERT_TRUE(a.model->room().startRoom());
    // The state may come later than startRoom() returns, so the code is read after this wait.
    ASSERT_TRUE(runUntil([&] { return a.model->room().state().has_value(); }, 1s));
    const std::string code = a.model->room().state()->code;
    b.model->room().join(code, "code", { { kAddressA, kPhonePort } }, 'c');
    // Checked before time is stepped again: joining counts as busy from the call on, and no longer
    // once both rosters are complete.
    EXPECT_TRUE(b.model->room().busy());
    const std::vector<std::string> both { "a000", "b000" };
    // Waiting for one side alone would let the checks below run before the other had caught up.
    ASSERT_TRUE(runUntil([&] { return a.roster() == both && b.roster() == both; }, 10s))
        << a.roster().size() << " and " << b.roster().size() << " members";
    EXPECT_TRUE(b.model->room().state()->joined);
    EXPECT_EQ(b.model->room().state()->code, code);
    EXPECT_FALSE(b.model->room().busy());
    EXPECT_EQ(b.model->room().notice(), std::nullopt);
}

TEST_F(TwoDesktops, TimedAudioFromOnePlaysAlignedToItsAnchorOnTheOther)
{
    ASSERT_TRUE(runUntil([&] { return capabilitiesExchanged(); }, 5s));
    MacReceiver& receiver = *b.model->rx().receiver();
    receiver.accept(kAddressA, "Desk A", ""); // B probes the peers that play on it
    AudioStreamer& sender = a.model->streamer();
    sender.setTargets({ { kAddressB, kPhonePort } });
    sender.start();
    test::ToneLink link(sender, receiver, kAddressA);
    ASSERT_TRUE(runUntil([&] { return link.aligned(test::ToneLink::kLoopbackBoundUs); }, 20s, [&] { link.step(); })) << link.describe();
    // The condition is never true, so this runs for the full 2 s: alignment that was reached once
    // must also last.
    runUntil([] { return false; }, 2s, [&] { link.step(); });
    EXPECT_TRUE(link.aligned(test::ToneLink::kLoopbackBoundUs)) << link.describe();
    sender.stop();
}
