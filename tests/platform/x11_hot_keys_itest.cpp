#include "platform/linux/x11_hot_keys.h"
#include "support/eventually.h"
#include "support/test_services.h"
#include "support/x_test_keyboard.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using Key = HotKeyService::Key;
using Event = std::pair<uint32_t, bool>; // id, pressed

// The service on the test's Xvfb, with a handler that records what it reports, and a keyboard.
class X11HotKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_DISPLAY", "Xvfb");
        display = test::serviceEnv("QUILLON_TEST_DISPLAY");
        keyboard = std::make_unique<test::XTestKeyboard>(display);
        ASSERT_TRUE(keyboard->isOpen());
        service = std::make_unique<X11HotKeys>(display);
        ASSERT_TRUE(service->available());
        service->installHandler([this](uint32_t id, bool pressed) {
            std::lock_guard lock(mutex);
            events.emplace_back(id, pressed);
        });
    }

    std::vector<Event> seen()
    {
        std::lock_guard lock(mutex);
        return events;
    }

    bool saw(size_t count)
    {
        return test::eventually([&] { return seen().size() >= count; }, 5s);
    }

    // Nothing more arrives: the service has read every event the keyboard caused before a
    // marker chord, which must come through.
    void expectNothingMoreThan(std::vector<Event> expected)
    {
        const auto marker = service->registerHotKey(Key::k, 99);
        ASSERT_TRUE(marker);
        keyboard->chord(XK_k);
        expected.insert(expected.end(), { { 99, true }, { 99, false } });
        ASSERT_TRUE(saw(expected.size()));
        EXPECT_EQ(seen(), expected);
        service->unregisterHotKey(*marker);
    }

    std::string display;
    std::unique_ptr<test::XTestKeyboard> keyboard;
    std::unique_ptr<X11HotKeys> service;
    std::mutex mutex;
    std::vector<Event> events;
};

TEST_F(X11HotKeysTest, ChordsReportTheirIdOnPressAndOnRelease)
{
    ASSERT_TRUE(service->registerHotKey(Key::p, 1));
    ASSERT_TRUE(service->registerHotKey(Key::right, 2));

    keyboard->chord(XK_p);
    keyboard->chord(XK_Right);
    ASSERT_TRUE(saw(4));
    EXPECT_EQ(seen(), (std::vector<Event> { { 1, true }, { 1, false }, { 2, true }, { 2, false } }));
}

TEST_F(X11HotKeysTest, OtherModifiersAndOtherKeysAreNotReported)
{
    ASSERT_TRUE(service->registerHotKey(Key::p, 1));

    keyboard->tap(XK_p);
    keyboard->press({ XK_Control_L, XK_Alt_L, XK_p });
    keyboard->release({ XK_Control_L, XK_Alt_L, XK_p });
    keyboard->press({ XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Super_L, XK_p });
    keyboard->release({ XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Super_L, XK_p });
    keyboard->chord(XK_m);
    expectNothingMoreThan({});
}

TEST_F(X11HotKeysTest, HoldingAKeyReportsOnePressAndOneRelease)
{
    ASSERT_TRUE(service->registerHotKey(Key::t, 7));
    ASSERT_TRUE(keyboard->repeatFast());
    keyboard->press({ XK_Control_L, XK_Alt_L, XK_Super_L, XK_t });
    ASSERT_TRUE(saw(1));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(seen(), (std::vector<Event> { { 7, true } }));
    // The modifiers go first: the release still counts.
    keyboard->release({ XK_t, XK_Super_L, XK_Alt_L, XK_Control_L }); // Control, Alt, Super, then T
    expectNothingMoreThan({ { 7, true }, { 7, false } });
}

TEST_F(X11HotKeysTest, CapsLockAndNumLockDoNotSwallowTheKey)
{
    ASSERT_TRUE(service->registerHotKey(Key::s, 8));
    const struct {
        const char* name;
        std::vector<unsigned long> locks;
    } cases[] = {
        { "caps lock", { XK_Caps_Lock } },
        { "num lock", { XK_Num_Lock } },
        { "both", { XK_Caps_Lock, XK_Num_Lock } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        for (const unsigned long lock : c.locks)
            keyboard->tap(lock); // on
        keyboard->chord(XK_s);
        EXPECT_TRUE(saw(2));
        EXPECT_EQ(seen(), (std::vector<Event> { { 8, true }, { 8, false } }));
        for (const unsigned long lock : c.locks)
            keyboard->tap(lock); // off again
    }
}

TEST_F(X11HotKeysTest, ACombinationAnotherProgramHoldsIsRefusedAndTheRestStillWork)
{
    auto other = std::make_unique<X11HotKeys>(display);
    const auto taken = other->registerHotKey(Key::a, 1);
    ASSERT_TRUE(taken);

    EXPECT_FALSE(service->registerHotKey(Key::a, 9));
    ASSERT_TRUE(service->registerHotKey(Key::r, 10));
    keyboard->chord(XK_r);
    ASSERT_TRUE(saw(2));
    EXPECT_EQ(seen(), (std::vector<Event> { { 10, true }, { 10, false } }));

    // Once the other program lets go, the combination can be had.
    other->unregisterHotKey(*taken);
    EXPECT_TRUE(service->registerHotKey(Key::a, 9));
    // The same when it ends.
    const auto up = other->registerHotKey(Key::up, 1);
    ASSERT_TRUE(up);
    EXPECT_FALSE(service->registerHotKey(Key::up, 4));
    other.reset();
    EXPECT_TRUE(service->registerHotKey(Key::up, 4));
}

TEST_F(X11HotKeysTest, UnregisteredKeysGoBackToOtherPrograms)
{
    const auto ref = service->registerHotKey(Key::down, 5);
    ASSERT_TRUE(ref);
    service->unregisterHotKey(*ref);
    keyboard->chord(XK_Down);
    expectNothingMoreThan({});

    X11HotKeys other(display);
    EXPECT_TRUE(other.registerHotKey(Key::down, 5));
}

TEST(X11HotKeys, WithoutAnXServerNothingIsAvailable)
{
    X11HotKeys service(":9999");
    EXPECT_FALSE(service.available());
    EXPECT_FALSE(service.registerHotKey(Key::p, 1));
    service.unregisterHotKey(1);
    service.installHandler([](uint32_t, bool) {});
}

} // namespace
} // namespace quillon
