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
        unsigned char keycode;
    };

    // Runs `request` on the connection's thread and waits for it.
    void runOnThread(const std::function<void()>& request);
    void loop();
    void runRequests();
    void handleEvents();
    // Grabs or ungrabs `keycode` with our modifiers in every lock variant; false when the server
    // refused one of the grabs.
    bool grab(unsigned char keycode);
    void ungrab(unsigned char keycode);
    // Our modifiers are grabbed alone and with Caps Lock, Num Lock or both.
    std::array<unsigned int, 4> lockVariants() const;

    Display* const m_display;
    int m_wakeFd = -1;

    // Modifier bits of this server's keymap.
    unsigned int m_modifiers = 0; // Control, Alt and Super
    unsigned int m_numLock = 0;

    // Thread-confined: the connection's thread.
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
