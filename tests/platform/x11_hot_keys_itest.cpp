#include "platform/linux/x11_hot_keys.h"
#include "support/eventually.h"
#include "support/test_services.h"
#include "support/x_test_keyboard.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using Key = HotKeyService::Key;
using Event = std::pair<uint32_t, bool>; // id, pressed

// X key codes of keys by where they sit, from the kernel's numbers as the evdev keymap has them.
constexpr unsigned int evdevKey(unsigned int code)
{
    return code + 8;
}

// The server's keyboard layout, for a test that changes it with setxkbmap: read when made, set
// again when it goes, so the tests after see the keyboard they expect.
class KeymapChanges {
public:
    explicit KeymapChanges(std::string display) : m_display(std::move(display))
    {
        FILE* pipe = ::popen(("setxkbmap -query -display " + m_display + " 2>/dev/null").c_str(), "r");
        if (pipe == nullptr)
            return;
        std::string options = "-option ''"; // clears the options set meanwhile
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            // "layout:     us"
            std::istringstream fields(line);
            std::string name;
            std::string value;
            fields >> name >> value;
            if (name.empty() || name.back() != ':' || value.empty())
                continue;
            name.pop_back();
            if (name == "options")
                options += " -option " + value;
            else
                m_before += " -" + name + " " + value;
        }
        if (::pclose(pipe) != 0)
            m_before.clear();
        else
            m_before += " " + options;
    }
    ~KeymapChanges()
    {
        if (read())
            apply(m_before);
    }
    KeymapChanges(const KeymapChanges&) = delete;
    KeymapChanges& operator=(const KeymapChanges&) = delete;

    bool read() const { return !m_before.empty(); }
    // setxkbmap with these arguments, e.g. "fr" or "-keycodes xfree86 us".
    bool apply(const std::string& arguments) const
    {
        return std::system(("setxkbmap -display " + m_display + " " + arguments + " 2>/dev/null").c_str()) == 0;
    }

private:
    const std::string m_display;
    std::string m_before; // setxkbmap's arguments for the layout as it was
};

// The service on the test's Xvfb, with a handler that records what it reports, and a keyboard.
class X11HotKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLON_REQUIRE_SERVICE("QUILLON_TEST_DISPLAY", "Xvfb");
        display = test::serviceEnv("QUILLON_TEST_DISPLAY");
        start();
    }

    // A new service and keyboard, which find the server's keymap as it is now.
    void start()
    {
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

// The keys of a French layout sit elsewhere, but the hot keys stay at their US positions: the
// key that types "q" there is the hot key of A, and the key that types "a" is no hot key.
TEST_F(X11HotKeysTest, KeysStayAtTheirPositionsUnderAnotherLayout)
{
    KeymapChanges keymap(display);
    ASSERT_TRUE(keymap.read()) << "setxkbmap cannot read the layout";
    ASSERT_TRUE(keymap.apply("fr")) << "setxkbmap failed";
    start();

    const struct {
        Key key;
        uint32_t id;
        unsigned int keycode;
    } keys[] = {
        { Key::t, 7, evdevKey(KEY_T) },
        { Key::a, 9, evdevKey(KEY_A) },
        { Key::m, 6, evdevKey(KEY_M) },
        { Key::left, 3, evdevKey(KEY_LEFT) },
    };
    std::vector<Event> expected;
    for (const auto& k : keys) {
        ASSERT_TRUE(service->registerHotKey(k.key, k.id));
        keyboard->chordAt(k.keycode);
        expected.insert(expected.end(), { { k.id, true }, { k.id, false } });
    }
    ASSERT_TRUE(saw(expected.size()));
    EXPECT_EQ(seen(), expected);

    keyboard->chord(XK_a); // the Q key
    keyboard->chord(XK_m); // the key right of L
    expectNothingMoreThan(expected);
}

// The layout and the keyboard change while the keys are registered: each is grabbed again where
// its key now is (a keyboard with other codes moves the arrows).
TEST_F(X11HotKeysTest, ALayoutOrKeyboardChangeIsGrabbedAgain)
{
    KeymapChanges keymap(display);
    ASSERT_TRUE(keymap.read()) << "setxkbmap cannot read the layout";
    ASSERT_TRUE(service->registerHotKey(Key::a, 9));
    ASSERT_TRUE(service->registerHotKey(Key::left, 3));

    ASSERT_TRUE(keymap.apply("fr")) << "setxkbmap failed";
    keyboard->chordAt(evdevKey(KEY_A));
    ASSERT_TRUE(saw(2));
    EXPECT_EQ(seen(), (std::vector<Event> { { 9, true }, { 9, false } }));

    // The codes of the older XFree86 keymap: the left arrow is 100, not 113.
    ASSERT_TRUE(keymap.apply("-keycodes xfree86 us")) << "setxkbmap failed";
    keyboard = std::make_unique<test::XTestKeyboard>(display); // its key symbols moved too
    // The service takes the change in once it reads the server's notice, a moment later: until
    // then the key goes nowhere, so it is pressed again until it counts.
    ASSERT_TRUE(test::eventually(
        [&] {
            keyboard->chordAt(100);
            return test::eventually([&] { return seen().size() > 2; }, 300ms);
        },
        10s));
    // A busy machine may let a second press through before the first one's events came in.
    ASSERT_TRUE(test::eventually([&] { return seen().size() % 2 == 0; }, 5s));
    const std::vector<Event> events = seen();
    EXPECT_EQ(events[0], Event(9, true));
    EXPECT_EQ(events[1], Event(9, false));
    for (size_t i = 2; i < events.size(); i += 2) {
        EXPECT_EQ(events[i], Event(3, true));
        EXPECT_EQ(events[i + 1], Event(3, false));
    }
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
