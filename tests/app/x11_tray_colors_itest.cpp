/*
 * Tests reading the panel's text colour from the system tray of an X display. FakeTray plays the
 * tray over its own XCB connection: own() makes a window and claims the tray selection with it,
 * then publish() puts the colours on that window, so own() has to come first. The test asks for
 * the colour after each stage and expects none until colours are published.
 */
#include "app/x11_tray_colors.h"
#include "support/test_services.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A stand-in for an XEmbed tray on the test display: owns the tray selection of its screen and
// may publish colours.
class FakeTray {
public:
    // xcb_connect writes the display's default screen number into m_screen, which own() uses to
    // find the root window and to name the selection.
    explicit FakeTray(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), &m_screen), &xcb_disconnect)
    {
    }

    // xcb_connect never returns null; a failed connection is an object in an error state, so this
    // is how a failure shows.
    bool connected() const { return !xcb_connection_has_error(m_connection.get()); }

    void own()
    {
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get()));
        // The setup lists the screens in order, so m_screen steps reach the right one: none for
        // screen 0, one for screen 1.
        for (int i = 0; i < m_screen; ++i)
            xcb_screen_next(&screens);
        const xcb_screen_t* root = screens.data;
        m_window = xcb_generate_id(m_connection.get());
        xcb_create_window(m_connection.get(), XCB_COPY_FROM_PARENT, m_window, root->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0, nullptr);
        // There is one tray selection per screen, with the number in its name: screen 0 gives
        // _NET_SYSTEM_TRAY_S0.
        xcb_set_selection_owner(m_connection.get(), m_window, atom("_NET_SYSTEM_TRAY_S" + std::to_string(m_screen)),
                                XCB_CURRENT_TIME);
        sync();
    }

    void publish(uint32_t red, uint32_t green, uint32_t blue)
    {
        // Foreground, then the error, warning and success colours.
        const uint32_t colors[12] = { red, green, blue, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0 };
        // Twelve items of 32 bits: four colours of three channels, each channel in the range 0 to
        // 0xFFFF.
        xcb_change_property(m_connection.get(), XCB_PROP_MODE_REPLACE, m_window, atom("_NET_SYSTEM_TRAY_COLORS"),
                            XCB_ATOM_CARDINAL, 32, 12, colors);
        sync();
    }

private:
    xcb_atom_t atom(const std::string& name)
    {
        // The 0 passed for only_if_exists makes the server create a missing atom. XCB allocates
        // the reply with malloc, hence the free; a failed request gives XCB_ATOM_NONE.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection.get(),
                                  xcb_intern_atom(m_connection.get(), 0, static_cast<uint16_t>(name.size()), name.c_str()),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    }
    // Waits until the server has done everything sent before.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection.get(), xcb_get_input_focus(m_connection.get()), nullptr)); }

    // Must stay above m_connection: declared after it, this initialiser would set the number from
    // xcb_connect back to 0.
    int m_screen = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

} // namespace

TEST(X11TrayColors, TheTraysForegroundIsThePanelsTextColour)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_DISPLAY", "Xvfb");
    const std::string display = quillon::test::serviceEnv("QUILLON_TEST_DISPLAY");
    // Needs a display where no other tray owns the selection.
    EXPECT_EQ(quillon::x11TrayTextColor(display.c_str()), std::nullopt); // no tray

    FakeTray tray(display);
    ASSERT_TRUE(tray.connected());
    tray.own();
    EXPECT_EQ(quillon::x11TrayTextColor(display.c_str()), std::nullopt); // a tray without colours

    tray.publish(0xEEEE, 0xEEEE, 0xECEC); // a dark panel's light text
    EXPECT_EQ(quillon::x11TrayTextColor(display.c_str()), QColor(QRgba64::fromRgba64(0xEEEE, 0xEEEE, 0xECEC, 0xFFFF)));
    EXPECT_EQ(quillon::x11TrayTextColor(":99999"), std::nullopt); // no display at all
}
