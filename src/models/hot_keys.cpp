/*
 * Turns the service's key events into actions on the main queue. Registering fills a map from id
 * to binding and installs one handler, which stays from then on; each event is posted to the main
 * queue and looks up its id there. Taking the registrations back empties the map, so an event
 * still queued finds nothing unless its id was registered anew.
 */
#include "models/hot_keys.h"

namespace quillon {

HotKeys::HotKeys(HotKeyService& service, Executor& main)
    : m_service(service)
    , m_main(main)
{
}

HotKeys::~HotKeys()
{
    unregisterAll();
}

void HotKeys::registerBindings(const std::vector<Binding>& bindings)
{
    unregisterAll();
    for (const Binding& binding : bindings)
        m_bindings[binding.id] = binding;
    // Only ids pass through the handler, so one installation serves every later set of bindings.
    if (!m_handlerInstalled) {
        m_service.installHandler([keys = weak_from_this(), main = &m_main](uint32_t id, bool pressed) {
            handleEvent(keys, *main, id, pressed);
        });
        m_handlerInstalled = true;
    }
    for (const Binding& binding : bindings)
        if (auto ref = m_service.registerHotKey(binding.key, binding.id))
            m_refs.push_back(*ref);
}

void HotKeys::unregisterAll()
{
    for (const HotKeyService::Ref ref : m_refs)
        m_service.unregisterHotKey(ref);
    m_refs.clear();
    m_bindings.clear();
}

void HotKeys::handleEvent(const std::weak_ptr<HotKeys>& keys, Executor& main, uint32_t id, bool pressed)
{
    main.post([keys, id, pressed] {
        if (auto live = keys.lock())
            live->fire(id, pressed);
    });
}

void HotKeys::fire(uint32_t id, bool pressed)
{
    const auto it = m_bindings.find(id);
    if (it == m_bindings.end())
        return;
    // The action may register the bindings anew: run a copy.
    const std::function<void()> action = pressed ? it->second.onDown : it->second.onUp;
    if (action)
        action();
}

} // namespace quillon
