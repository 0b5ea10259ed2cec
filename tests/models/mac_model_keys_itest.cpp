/*
 * Presses real X keys on a test display and follows them to a simulated phone and to the model's
 * talk state. A key event goes from the X server through the X11 hot key service into the started
 * model, which answers with control datagrams over loopback or opens the microphone. Setup builds
 * the keyboard, hot keys, fixture and model in that order, since each later part uses an earlier
 * one. The waits pump the fixture's clock until a condition holds, because the events arrive from
 * outside it.
 */
#include "models/mac_model.h"
#include "platform/linux/x11_hot_keys.h"
#include "support/model_fixture.h"
#include "support/model_loopback.h"
#include "support/simulated_phone.h"
#include "support/test_services.h"
#include "support/x_test_keyboard.h"
#include "wire/phone_port.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace quillon;
using quillon::test::SimulatedPhone;

namespace {

constexpr const char* kDesktop = "127.0.0.2";

// The main model on the test's Xvfb keyboard and on its own loopback address, a phone beside it.
class MacModelDesktopKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_DISPLAY", "Xvfb");
        const std::string display = test::serviceEnv("QUILLON_TEST_DISPLAY");
        keyboard = std::make_unique<test::XTestKeyboard>(display);
        ASSERT_TRUE(keyboard->isOpen());
        hotKeys = std::make_unique<X11HotKeys>(display);
        ASSERT_TRUE(hotKeys->available());
        fixture = std::make_unique<test::ModelFixture>(kDesktop, test::DesktopServices { nullptr, hotKeys.get() });
        fixture->settings.setTextList("selectedPhones", { "Ann" });
        model = fixture->makeModel();
        model->start();
        // A model that cannot get this port goes on with another one, so the test stops here
        // rather than run with a different setup.
        ASSERT_EQ(model->endpoint()->port(), kPhonePort);
        fixture->discover("ann", phone.address(), 8765, { { "name", "Ann" } });
    }

    void TearDown() override
    {
        // The model goes before the fixture it was made from, and the fixture goes before hotKeys,
        // to which it was handed a raw pointer.
        model.reset();
        fixture.reset();
    }

    template <typename Done>
    bool pumpUntil(Done done)
    {
        return test::pumpUntil(fixture->time, done);
    }

    SimulatedPhone phone { "127.0.0.3" };
    std::unique_ptr<test::XTestKeyboard> keyboard;
    std::unique_ptr<X11HotKeys> hotKeys;
    std::unique_ptr<test::ModelFixture> fixture;
    std::shared_ptr<MacModel> model;
};

} // namespace

TEST_F(MacModelDesktopKeys, ChordReachesThePhoneAndHoldingTalkIsOnePressAndOneRelease)
{
    ASSERT_EQ(model->discovery().devices().size(), 1u);
    keyboard->chord(XK_p);
    ASSERT_TRUE(pumpUntil([&] { return !phone.receivedControl(ControlType::transport).empty(); }));
    EXPECT_EQ(phone.receivedControl(ControlType::transport)[0].text(), "pause");

    // Talking needs the desktop sound on.
    model->toggleStreaming();
    ASSERT_TRUE(pumpUntil([&] { return model->isStreaming(); }));
    std::vector<bool> talking;
    // A value is noted only when it differs from the last, so notifications of true, true, false
    // leave { true, false }. A key repeat taken for a new press and release would add a further
    // pair.
    const auto watch = model->subscribe([&] {
        if (talking.empty() || talking.back() != model->talking())
            talking.push_back(model->talking());
    });

    ASSERT_TRUE(keyboard->repeatFast());
    keyboard->press({ XK_Control_L, XK_Alt_L, XK_Super_L, XK_t });
    ASSERT_TRUE(pumpUntil([&] { return model->talking(); }));
    // This waits in real time because the repeats come from the X server; advancing the fixture's
    // clock would produce none.
    std::this_thread::sleep_for(500ms);
    keyboard->release({ XK_t, XK_Super_L, XK_Alt_L, XK_Control_L });
    ASSERT_TRUE(pumpUntil([&] { return !model->talking(); }));

    // A marker chord: every event of the hold was handled before it.
    keyboard->chord(XK_Right);
    // The pause from the first chord is still in the list, so the marker is the second entry.
    ASSERT_TRUE(pumpUntil([&] { return phone.receivedControl(ControlType::transport).size() >= 2; }));
    EXPECT_EQ(talking, (std::vector<bool> { true, false }));
    EXPECT_EQ(fixture->pushToTalkMic.starts, 1);
}
