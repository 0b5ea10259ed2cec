/*
 * Sends made-up key events to an X server through XTest. The calls that move keys narrow down to
 * sendCode(), which sends one event and waits for the server to take it. A failed open leaves a
 * null display, which only the destructor and repeatFast() allow for; the other calls need
 * isOpen() to hold.
 */
#include "support/x_test_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace quillon::test {

XTestKeyboard::XTestKeyboard(const std::string& displayName) : m_display(XOpenDisplay(displayName.c_str())) {}

XTestKeyboard::~XTestKeyboard()
{
    if (m_display == nullptr)
        return;
    // The repeat rate belongs to the server and would outlast this connection, so it goes back
    // before the close.
    if (m_savedRepeat) {
        XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, m_savedRepeat->first, m_savedRepeat->second);
        XSync(m_display, False);
    }
    XCloseDisplay(m_display);
}

bool XTestKeyboard::repeatFast()
{
    unsigned int delay = 0;
    unsigned int interval = 0;
    if (m_display == nullptr || !XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &delay, &interval))
        return false;
    // Only the first reading is kept: a second call would read back 50 and 20.
    if (!m_savedRepeat)
        m_savedRepeat = std::make_pair(delay, interval);
    const bool set = XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, 50, 20);
    XSync(m_display, False);
    return set;
}

void XTestKeyboard::press(std::initializer_list<unsigned long> symbols)
{
    for (const unsigned long symbol : symbols)
        send(symbol, true);
}

void XTestKeyboard::release(std::initializer_list<unsigned long> symbols)
{
    const std::vector<unsigned long> order(symbols);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        send(*it, false);
}

void XTestKeyboard::chord(unsigned long symbol)
{
    press({ XK_Control_L, XK_Alt_L, XK_Super_L, symbol });
    release({ XK_Control_L, XK_Alt_L, XK_Super_L, symbol });
}

void XTestKeyboard::chordAt(unsigned int keycode)
{
    press({ XK_Control_L, XK_Alt_L, XK_Super_L });
    sendCode(keycode, true);
    sendCode(keycode, false);
    release({ XK_Control_L, XK_Alt_L, XK_Super_L });
}

void XTestKeyboard::tap(unsigned long symbol)
{
    send(symbol, true);
    send(symbol, false);
}

void XTestKeyboard::send(unsigned long symbol, bool down)
{
    // Finds the key alone, not the Shift a symbol may need.
    sendCode(XKeysymToKeycode(m_display, symbol), down);
}

void XTestKeyboard::sendCode(unsigned int keycode, bool down)
{
    XTestFakeKeyEvent(m_display, keycode, down ? True : False, CurrentTime);
    // Without this the event could wait in Xlib's output buffer.
    XSync(m_display, False);
}

} // namespace quillon::test
