#include "platform/linux/x11_hot_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace quillon {

namespace {

// Xlib reports protocol errors to one handler for the whole process, whose default ends the
// process. Ours takes the errors of our own connection on its own thread, where a grab waits
// for them, and passes everything else on to whoever was there before.
thread_local Display* t_ownDisplay = nullptr;
thread_local int t_lastError = Success;
XErrorHandler g_previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* event)
{
    if (display == t_ownDisplay) {
        t_lastError = event->error_code;
        return 0;
    }
    return g_previousHandler != nullptr ? g_previousHandler(display, event) : 0;
}

void installErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { g_previousHandler = XSetErrorHandler(onXError); });
}

// Where each key sits on a US keyboard, as XKB names the position: AD row (Q W E R T Y U I O P),
// AC row (A S D F G H J K L), AB row (Z X C V B N M).
const char* positionName(HotKeyService::Key key)
{
    using Key = HotKeyService::Key;
    switch (key) {
    case Key::p: return "AD10";
    case Key::m: return "AB07";
    case Key::t: return "AD05";
    case Key::s: return "AC02";
    case Key::a: return "AC01";
    case Key::r: return "AD04";
    case Key::k: return "AC08";
    case Key::left: return "LEFT";
    case Key::right: return "RGHT";
    case Key::up: return "UP";
    case Key::down: return "DOWN";
    }
    return "";
}

constexpr unsigned int kAllModifiers = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

struct ModifierBits {
    unsigned int alt = 0;
    unsigned int super = 0;
    unsigned int numLock = 0;
};

// Which of Mod1 to Mod5 carry Alt, Super and Num Lock in the keymap.
ModifierBits readModifierBits(XkbDescPtr xkb)
{
    ModifierBits bits;
    for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
        for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
            if ((xkb->map->modmap[keycode] & (1u << modifier)) == 0 || XkbKeyNumSyms(xkb, keycode) == 0)
                continue;
            const KeySym symbol = XkbKeySymEntry(xkb, keycode, 0, 0);
            // The first modifier that carries a key wins: holding one key sets one bit.
            unsigned int* slot = symbol == XK_Alt_L || symbol == XK_Alt_R         ? &bits.alt
                                 : symbol == XK_Super_L || symbol == XK_Super_R ? &bits.super
                                 : symbol == XK_Num_Lock                         ? &bits.numLock
                                                                                 : nullptr;
            if (slot != nullptr && *slot == 0)
                *slot = 1u << modifier;
        }
    }
    return bits;
}

} // namespace

X11HotKeys::Keyboard X11HotKeys::readKeyboard(Display* display)
{
    Keyboard keyboard;
    ModifierBits bits;
    // Asked of the server each time rather than taken from Xlib's copy, which lags behind a
    // change until its events were read.
    XkbDescPtr xkb = XkbGetMap(display, XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
    if (xkb != nullptr) {
        if (XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names != nullptr && xkb->names->keys != nullptr) {
            for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
                for (size_t key = 0; key < kKeys; ++key) {
                    if (keyboard.keycodes[key] == 0
                        && std::strncmp(xkb->names->keys[keycode].name, positionName(Key(key)), XkbKeyNameLength) == 0)
                        keyboard.keycodes[key] = static_cast<unsigned char>(keycode);
                }
            }
        }
        bits = readModifierBits(xkb);
        XkbFreeKeyboard(xkb, 0, True);
    }
    keyboard.modifiers = ControlMask | (bits.alt != 0 ? bits.alt : Mod1Mask) | (bits.super != 0 ? bits.super : Mod4Mask);
    keyboard.numLock = bits.numLock;
    return keyboard;
}

X11HotKeys::X11HotKeys(const std::string& displayName)
    : m_display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()))
{
    if (m_display == nullptr)
        return;
    installErrorHandler();
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { loop(); });
}

X11HotKeys::~X11HotKeys()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        (void)!write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void X11HotKeys::installHandler(Handler handler)
{
    if (available())
        runOnThread([&] { m_handler = std::move(handler); });
}

std::optional<HotKeyService::Ref> X11HotKeys::registerHotKey(Key key, uint32_t id)
{
    std::optional<Ref> ref;
    if (!available())
        return ref;
    runOnThread([&] {
        const unsigned char keycode = m_keyboard.keycodes[static_cast<size_t>(key)];
        if (keycode == 0 || !grab(keycode))
            return;
        ref = m_nextRef++;
        m_grabs.push_back({ *ref, id, key, keycode });
    });
    return ref;
}

void X11HotKeys::unregisterHotKey(Ref ref)
{
    if (!available())
        return;
    runOnThread([&] {
        const auto it = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grab& g) { return g.ref == ref; });
        if (it == m_grabs.end())
            return;
        if (it->keycode != 0)
            ungrab(it->keycode);
        // A key let go after its grab went sends no release to us: forget it is down.
        m_down.erase(it->keycode);
        m_grabs.erase(it);
    });
}

void X11HotKeys::runOnThread(const std::function<void()>& request)
{
    std::unique_lock lock(m_mutex);
    m_requests.push_back(request);
    const uint64_t ticket = ++m_requested;
    lock.unlock();
    const uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
    lock.lock();
    m_done.wait(lock, [&] { return m_finished >= ticket; });
}

void X11HotKeys::loop()
{
    t_ownDisplay = m_display;
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(m_display, True, &detectable);
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (XkbQueryExtension(m_display, &opcode, &m_xkbEventType, &error, &major, &minor)) {
        const unsigned int changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(m_display, XkbUseCoreKbd, changes, changes);
    } else {
        m_xkbEventType = -1;
    }
    m_keyboard = readKeyboard(m_display);

    pollfd watched[2] = { { ConnectionNumber(m_display), POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
    for (;;) {
        runRequests();
        handleEvents();
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping && m_requests.empty())
                break;
        }
        if (poll(watched, 2, -1) > 0 && (watched[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            (void)!read(m_wakeFd, &count, sizeof count);
        }
    }
    // Closing the connection lets go of every grab.
    XCloseDisplay(m_display);
    t_ownDisplay = nullptr;
}

void X11HotKeys::runRequests()
{
    for (;;) {
        std::function<void()> request;
        {
            std::lock_guard lock(m_mutex);
            if (m_requests.empty())
                return;
            request = std::move(m_requests.front());
            m_requests.pop_front();
        }
        request();
        {
            std::lock_guard lock(m_mutex);
            ++m_finished;
        }
        m_done.notify_all();
    }
}

void X11HotKeys::handleEvents()
{
    for (;;) {
        bool keymapChanged = false;
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                keymapChanged = keymapChanged || event.xmapping.request != MappingPointer;
                continue;
            }
            if (event.type == m_xkbEventType) { // a new keyboard or keymap
                keymapChanged = true;
                continue;
            }
            if (event.type == KeyPress || event.type == KeyRelease)
                handleKey(static_cast<unsigned char>(event.xkey.keycode), event.type == KeyPress, event.xkey.state);
        }
        // One change comes as several events: follow it once they are all read. The grabs'
        // round trips may bring in more, hence the loop.
        if (!keymapChanged)
            return;
        followKeyboard();
    }
}

void X11HotKeys::handleKey(unsigned char keycode, bool pressed, unsigned int state)
{
    uint32_t id = 0;
    if (pressed) {
        // While a grab holds the keyboard every key comes to us: only our combinations count,
        // and a key already down is repeating.
        const unsigned int held = state & kAllModifiers & ~(LockMask | m_keyboard.numLock);
        const auto found = std::find_if(m_grabs.begin(), m_grabs.end(), [&](const Grab& g) { return g.keycode == keycode; });
        if (held != m_keyboard.modifiers || found == m_grabs.end() || !m_down.emplace(keycode, found->id).second)
            return;
        id = found->id;
    } else {
        // The release counts whatever modifiers were let go first.
        const auto down = m_down.find(keycode);
        if (down == m_down.end())
            return;
        id = down->second;
        m_down.erase(down);
    }
    if (m_handler)
        m_handler(id, pressed);
}

void X11HotKeys::followKeyboard()
{
    const Keyboard keyboard = readKeyboard(m_display);
    if (keyboard == m_keyboard)
        return;
    for (const Grab& g : m_grabs) {
        if (g.keycode != 0)
            ungrab(g.keycode); // with the modifiers it was grabbed with
    }
    m_keyboard = keyboard;
    for (Grab& g : m_grabs) {
        const unsigned char keycode = m_keyboard.keycodes[static_cast<size_t>(g.key)];
        // A key that cannot be had now stays registered, and is tried again at the next change.
        g.keycode = keycode != 0 && grab(keycode) ? keycode : 0;
    }
}

std::array<unsigned int, 4> X11HotKeys::lockVariants() const
{
    return { 0u, LockMask, m_keyboard.numLock, LockMask | m_keyboard.numLock };
}

bool X11HotKeys::grab(unsigned char keycode)
{
    t_lastError = Success;
    const Window root = DefaultRootWindow(m_display);
    for (const unsigned int locks : lockVariants())
        XGrabKey(m_display, keycode, m_keyboard.modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    // The server answers a taken combination with BadAccess; the round trip brings it here.
    XSync(m_display, False);
    if (t_lastError == Success)
        return true;
    ungrab(keycode);
    return false;
}

void X11HotKeys::ungrab(unsigned char keycode)
{
    const Window root = DefaultRootWindow(m_display);
    for (const unsigned int locks : lockVariants())
        XUngrabKey(m_display, keycode, m_keyboard.modifiers | locks, root);
    XSync(m_display, False);
}

} // namespace quillon
