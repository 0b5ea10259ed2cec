#pragma once

#include "platform/hot_key_service.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _XDisplay Display;

namespace quillon {

// Global hot keys as passive key grabs on the root window of an X server, over a connection of
// its own.
//
// Keys are grabbed where they sit on a US keyboard, found by their XKB key names, so the active
// layout does not move them. When the keyboard or its layout changes (a new keyboard, a new
// keymap, modifiers moved) every registration is grabbed again at its key's new code.
//
// Each registration grabs the key with Control, Alt and Super, and again with Caps Lock, with
// Num Lock and with both, so a lit lock light does not swallow the key. A combination that
// another client already grabbed makes the server answer BadAccess; the registration then takes
// back what it got and fails.
//
// Threading: one thread owns the connection. It waits on the connection's socket and on a wake
// signal, runs the requests of other threads (register, unregister, a new handler) in order,
// and reads the key events; callers of those requests wait until theirs ran. Detectable
// auto-repeat keeps a held key from sending releases until it is let go, and the repeated
// presses are dropped, so a hold is one press and one release.
class X11HotKeys final : public HotKeyService {
public:
    // `displayName` empty: $DISPLAY. Without a reachable X server the service is unavailable and
    // every registration fails.
    explicit X11HotKeys(const std::string& displayName = "");
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    bool available() const override { return m_display != nullptr; }
    void installHandler(Handler handler) override;
    std::optional<Ref> registerHotKey(Key key, uint32_t id) override;
    void unregisterHotKey(Ref ref) override;

private:
    struct Grab {
        Ref ref;
        uint32_t id;
        Key key;
        unsigned char keycode; // 0 while the keyboard has no such key or another client holds it
    };

    static constexpr size_t kKeys = static_cast<size_t>(Key::down) + 1;

    // What the grabs depend on in the server's keymap.
    struct Keyboard {
        std::array<unsigned char, kKeys> keycodes {}; // by Key; 0: no such key
        unsigned int modifiers = 0;                    // Control, Alt and Super
        unsigned int numLock = 0;
        bool operator==(const Keyboard&) const = default;
    };
    static Keyboard readKeyboard(Display* display);

    // Runs `request` on the connection's thread and waits for it.
    void runOnThread(const std::function<void()>& request);
    void loop();
    void runRequests();
    void handleEvents();
    // A key went down or up with the modifiers in `state` held.
    void handleKey(unsigned char keycode, bool pressed, unsigned int state);
    // Takes in a changed keymap: every grab moves to its key's code and modifiers there.
    void followKeyboard();
    // Grabs or ungrabs `keycode` with our modifiers in every lock variant; false when the server
    // refused one of the grabs.
    bool grab(unsigned char keycode);
    void ungrab(unsigned char keycode);
    // Our modifiers are grabbed alone and with Caps Lock, Num Lock or both.
    std::array<unsigned int, 4> lockVariants() const;

    Display* const m_display;
    int m_wakeFd = -1;

    // Thread-confined: the connection's thread.
    Keyboard m_keyboard;
    int m_xkbEventType = -1; // XKB's event code on this server, none without the extension
    Handler m_handler;
    std::vector<Grab> m_grabs;
    std::map<unsigned char, uint32_t> m_down; // keys held now, with the id their press reported
    Ref m_nextRef = 1;

    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_requests; // guarded by m_mutex
    uint64_t m_requested = 0;                     // guarded by m_mutex: requests queued so far
    uint64_t m_finished = 0;                      // guarded by m_mutex: requests run so far
    bool m_stopping = false;                      // guarded by m_mutex

    std::thread m_thread;
};

} // namespace quillon
