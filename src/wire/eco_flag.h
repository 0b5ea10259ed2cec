#pragma once

#include "platform/settings_store.h"

#include <string_view>

namespace quillon {

// The device-sync features that "eco_flags" switches.
namespace EcoFeature {
inline constexpr std::string_view clock = "clock";
inline constexpr std::string_view state = "state";
inline constexpr std::string_view audioV2 = "audio_v2";
inline constexpr std::string_view rooms = "rooms";
} // namespace EcoFeature

// Whether the feature `name` is on. Reads "eco_flags" afresh at every call and keeps nothing,
// so a change of the setting is seen by the next call. The program never writes the key;
// without it every feature is off. Callable from any thread the store allows.
bool ecoFlag(const SettingsStore& settings, std::string_view name);

} // namespace quillon
