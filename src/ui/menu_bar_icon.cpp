/*
 * Turns the state of both models into a symbol name, and that name into a tray icon. The watch
 * calls `refresh` after a change in either model, and `changed` goes out only when the name
 * differs, so changes that leave the symbol alone do not reach the listeners.
 */
#include "ui/menu_bar_icon.h"

#include "models/mac_model.h"
#include "models/receiver_model.h"
#include "ui/model_watch.h"
#include "ui/symbolic_icon_engine.h"

#include <map>

namespace quillon {

MenuBarIcon::MenuBarIcon(const MacModel& model, const ReceiverModel& rx, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_rx(rx)
    , m_name(iconName(model, rx))
{
    new ModelWatch({ &m_model, &m_rx }, [this] { refresh(); }, this);
}

std::string_view MenuBarIcon::iconName(const MacModel& model, const ReceiverModel& rx)
{
    // Playing phones come before streaming: with one phone active and unmuted the speaker shows,
    // even while `talking` is true.
    if (!rx.active().empty())
        return rx.receiveMuted() ? "speaker.slash.fill" : "speaker.wave.3.fill";
    if (!model.isStreaming())
        return "waveform.circle";
    return model.talking() ? "mic.fill" : "waveform.circle.fill";
}

QString MenuBarIcon::themeName(std::string_view name)
{
    static const std::map<std::string_view, const char*> names {
        { "waveform.circle", "audio-x-generic-symbolic" },
        { "waveform.circle.fill", "media-playback-start-symbolic" },
        { "mic.fill", "audio-input-microphone-symbolic" },
        { "speaker.wave.3.fill", "audio-volume-high-symbolic" },
        { "speaker.slash.fill", "audio-volume-muted-symbolic" },
    };
    const auto it = names.find(name);
    // A symbol without an entry gives an empty name.
    return it == names.end() ? QString() : QString::fromLatin1(it->second);
}

QIcon MenuBarIcon::icon(std::string_view name, std::optional<QColor> panelText)
{
    static const QColor kNeutral(136, 136, 136);
    // The QIcon takes ownership of the engine.
    QIcon icon(new SymbolicIconEngine(themeName(name), name, panelText.value_or(kNeutral)));
    icon.setIsMask(true);
    return icon;
}

void MenuBarIcon::refresh()
{
    const std::string_view name = iconName(m_model, m_rx);
    if (name == m_name)
        return;
    // The view can be kept because `iconName` returns string literals only.
    m_name = name;
    emit changed();
}

} // namespace quillon
