#pragma once

#include "platform/setting_key.h"

#include <string>

// The device-sync settings, in the models' table of keys (models/settings_keys.h) but defined
// here, below the sync code that reads them.
namespace quillon::SettingsKeys {

// A comma list of device-sync features, or "all"; set by hand, never written by the program.
inline const SettingKey<std::string> ecoFlags { "eco_flags", "" };
// The desktop's id in device sync: four base-36 characters, made and stored on first use.
inline const SettingKey<std::string> ecoDeviceId { "eco_device_id", "" };

} // namespace quillon::SettingsKeys
