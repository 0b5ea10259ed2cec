#pragma once

#include "platform/executor.h"
#include "platform/hot_key_service.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

// The global hot keys: each binding is a key pressed with Control, Alt and Super, an action on
// its press and, for a key that is held, one on its release. The service reports keys on its
// own thread; every action runs on the main queue. Main queue, except the installed handler.
// Owned through std::shared_ptr: queued key events hold it weakly and do nothing once it is gone.
class HotKeys final : public std::enable_shared_from_this<HotKeys> {
public:
    struct Binding {
        uint32_t id = 0;
        HotKeyService::Key key = HotKeyService::Key::p;
        std::string title;
        std::function<void()> onDown;
        std::function<void()> onUp; // empty: letting go does nothing
    };

    HotKeys(HotKeyService& service, Executor& main); // both not owned; they outlive this object
    ~HotKeys();
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // Takes back every registration, then registers the bindings in order; a key that cannot be
    // had is skipped, the others still work.
    void registerBindings(const std::vector<Binding>& bindings);
    void unregisterAll();

    // A key event of the service: queues fire() on the main queue.
    static void handleEvent(const std::weak_ptr<HotKeys>& keys, Executor& main, uint32_t id, bool pressed);
    // Runs the binding's press or release action; an id without a binding does nothing.
    void fire(uint32_t id, bool pressed);

    // Whether this session has global hot keys at all.
    bool available() const { return m_service.available(); }
    const std::map<uint32_t, Binding>& bindings() const { return m_bindings; }
    size_t registrationCount() const { return m_refs.size(); }

private:
    HotKeyService& m_service; // not owned
    Executor& m_main;         // not owned
    std::map<uint32_t, Binding> m_bindings;
    std::vector<HotKeyService::Ref> m_refs; // in registration order
    bool m_handlerInstalled = false;
};

} // namespace quillon
