#pragma once

#include "audio/mac_receiver.h"
#include "audio/voice_settings.h"
#include "platform/setting_key.h"
#include "wire/eco_settings_keys.h"

#include <string>
#include <vector>

// The settings the models keep, each spelled once. Each model binds each of its rows to its
// effect once (a BoundSetting), which reads it, stores it and takes in a hand edit. The
// device-sync rows (ecoFlags, ecoDeviceId) come from wire/eco_settings_keys.h.
namespace quillon::SettingsKeys {

using Names = std::vector<std::string>;
constexpr SettingReading loose = SettingReading::loose;

// Main model.
inline const SettingKey<bool> micEnabled { "micEnabled", true };
inline const SettingKey<bool> hotkeysEnabled { "hotkeysEnabled", true };
inline const SettingKey<Names> selectedPhones { "selectedPhones", {} }; // phone labels

// Receiver model.
inline const SettingKey<std::string> rxOutput { "rx.output", "" }; // "" is the system output
inline const SettingKey<bool> rxDnd { "rx.dnd", false, loose };
inline const SettingKey<bool> rxNotify { "rx.notify", true };
inline const SettingKey<bool> rxRecordAll { "rx.recordAll", false, loose };
inline const ClampedSettingKey<int64_t> rxDelay { { "rx.delay", MacReceiver::kDefaultDelayMs }, 10, 400 };
inline const SettingKey<bool> rxGateOn { "rx.gateOn", false, loose };
inline const SettingKey<double> rxGateDb { "rx.gateDb", -50 };
inline const SettingKey<std::string> rxLook { "rx.look", "Natural" }; // a VoiceLook raw value
inline const ClampedSettingKey<decltype(VoiceSettings::eq)> rxEq { { "rx.eq", {} }, -VoiceSettings::kBandLimitDb,
                                                                  VoiceSettings::kBandLimitDb }; // band gains, dB
inline const ClampedSettingKey<double> rxGain { { "rx.gain", 0, loose }, -VoiceSettings::kGainLimitDb,
                                                VoiceSettings::kGainLimitDb }; // dB
inline const SettingKey<Names> rxTrusted { "rx.trusted", {} };
inline const SettingKey<Names> rxBlocked { "rx.blocked", {} };

} // namespace quillon::SettingsKeys
