#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

typedef struct _XDisplay Display;

namespace quillon::test {

// A user at the keyboard of an X server: presses and lets go of keys through XTest, on a
// connection of its own. Keys are named by their X key symbols (XK_p, XK_Control_L, ...), looked
// up in the keymap the connection was opened with, or by their codes.
class XTestKeyboard {
public:
    explicit XTestKeyboard(const std::string& displayName);
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    Display* display() const { return m_display; }

    // Each key goes down in the order given; release() lets them go in reverse order.
    void press(std::initializer_list<unsigned long> symbols);
    void release(std::initializer_list<unsigned long> symbols);
    // Control+Alt+Super with `symbol`: all down, then all up.
    void chord(unsigned long symbol);
    // The same with the key of this code, wherever the layout puts its symbol.
    void chordAt(unsigned int keycode);
    // Presses and lets go of one key (Caps Lock, Num Lock: toggles the lock).
    void tap(unsigned long symbol);
    // Auto-repeat after 50 ms every 20 ms, so that a hold of half a second repeats many times;
    // the server's rate of before comes back when this keyboard goes. False when refused.
    bool repeatFast();

private:
    void send(unsigned long symbol, bool down);
    void sendCode(unsigned int keycode, bool down);

    Display* m_display;
    std::optional<std::pair<unsigned int, unsigned int>> m_savedRepeat; // delay, interval (ms)
};

} // namespace quillon::test
