#pragma once

#include "platform/hot_key_service.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace quillon::test {

// Global hot keys on paper: records registrations, refuses the keys in `taken`, and fire() is
// the platform reporting a key event.
class FakeHotKeys final : public HotKeyService {
public:
    struct Registration {
        Ref ref;
        Key key;
        uint32_t id;
    };

    bool available() const override { return isAvailable; }

    void installHandler(Handler installed) override
    {
        handler = std::move(installed);
        ++handlersInstalled;
    }

    std::optional<Ref> registerHotKey(Key key, uint32_t id) override
    {
        if (!isAvailable || taken.count(key) > 0)
            return std::nullopt;
        registrations.push_back({ ++lastRef, key, id });
        return lastRef;
    }

    void unregisterHotKey(Ref ref) override
    {
        std::erase_if(registrations, [ref](const Registration& r) { return r.ref == ref; });
    }

    // A key event as the platform reports it.
    void fire(uint32_t id, bool pressed)
    {
        if (handler)
            handler(id, pressed);
    }

    // A press or release of a registered key, with the id it was registered under.
    void fire(Key key, bool pressed)
    {
        const auto it = std::find_if(registrations.begin(), registrations.end(), [key](const Registration& r) { return r.key == key; });
        if (it != registrations.end())
            fire(it->id, pressed);
    }

    std::vector<Key> registeredKeys() const
    {
        std::vector<Key> keys;
        for (const Registration& registration : registrations)
            keys.push_back(registration.key);
        return keys;
    }

    bool isAvailable = true;
    std::set<Key> taken;
    std::vector<Registration> registrations;
    Handler handler;
    int handlersInstalled = 0;
    Ref lastRef = 0;
};

} // namespace quillon::test
