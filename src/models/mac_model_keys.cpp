/*
 * Connects global hot keys and media keys to the model. Some keys send a text command through
 * sendCommand, the others call a model method directly. The bindings are made from a weak pointer
 * to the model.
 */
#include "models/mac_model.h"

#include "models/receiver_model.h"
#include "platform/weakly.h"

#include <utility>

namespace quillon {

namespace {

// The lambda stores the bare pointer, not a copy of the text, so word must outlive the binding;
// the callers here pass string literals.
std::function<void()> command(std::weak_ptr<MacModel> model, const char* word)
{
    return weakly(std::move(model), [word](MacModel& self) { self.sendCommand(word); });
}

} // namespace

void MacModel::registerHotKeys()
{
    // With hot keys off, bindings from an earlier call are withdrawn, so calling this again after
    // the setting changes applies it.
    if (!hotkeysEnabled()) {
        m_hotKeys->unregisterAll();
        return;
    }
    using Key = HotKeyService::Key;
    const std::weak_ptr<MacModel> weak = weak_from_this();
    const auto on = [&weak](auto act) { return weakly(weak, act); };
    // Entry 7 alone fills the last slot: its first action calls setTalking(true) and its last
    // setTalking(false). The other entries leave that slot empty.
    m_hotKeys->registerBindings({
        { 1, Key::p, "Play / pause", command(weak, "play_pause_toggle"), {} },
        { 2, Key::right, "Next", command(weak, "next"), {} },
        { 3, Key::left, "Previous", command(weak, "prev"), {} },
        { 4, Key::up, "Volume up", command(weak, "vup"), {} },
        { 5, Key::down, "Volume down", command(weak, "vdown"), {} },
        { 6, Key::m, "Mute the stream", on([](MacModel& self) { self.toggleMute(); }), {} },
        { 7, Key::t, "Push to talk (hold)", on([](MacModel& self) { self.setTalking(true); }),
          on([](MacModel& self) { self.setTalking(false); }) },
        { 8, Key::s, "Stop all speakers", on([](MacModel& self) { self.stopAllSpeakers(); }), {} },
        { 9, Key::a, "Mute phones playing here", on([](MacModel& self) { self.toggleReceiveMute(); }), {} },
        { 10, Key::r, "Record phones playing here", on([](MacModel& self) { self.rx().toggleRecordAll(); }), {} },
        { 11, Key::k, "Mute / unmute the Apple TV", on([](MacModel& self) { self.toggleAllTVMute(); }), {} },
    });
}

void MacModel::startMediaKeys()
{
    const std::weak_ptr<MacModel> weak = weak_from_this();
    // MediaKeys drops its earlier handlers first, so a repeated call replaces them.
    m_mediaKeys->start(command(weak, "play_pause_toggle"), command(weak, "next"), command(weak, "prev"));
}

} // namespace quillon
