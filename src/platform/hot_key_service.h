#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace quillon {

// Global hot keys: a key pressed together with Control, Alt and Super, wherever the focus is.
class HotKeyService {
public:
    // Keys by where they sit, named as on a US keyboard: the same keys whatever the active
    // layout (on a French one, Key::a is the key that types "q").
    enum class Key : uint8_t { p, m, t, s, a, r, k, left, right, up, down };

    // A registration, for taking it back.
    using Ref = uint64_t;

    // Gets the id of a registered key and whether it went down (true) or up (false). Runs on
    // the service's own thread; holding a key reports one press and, when it is let go, one
    // release.
    using Handler = std::function<void(uint32_t id, bool pressed)>;

    virtual ~HotKeyService() = default;

    // Whether this session has global hot keys at all (none without an X server).
    virtual bool available() const = 0;

    // Replaces the handler; once this returns the old one is not called again.
    virtual void installHandler(Handler handler) = 0;

    // Control+Alt+Super+key, reported with `id`; none when it cannot be had (another program
    // holds the combination, the layout has no such key, no X server).
    virtual std::optional<Ref> registerHotKey(Key key, uint32_t id) = 0;
    virtual void unregisterHotKey(Ref ref) = 0;
};

} // namespace quillon
