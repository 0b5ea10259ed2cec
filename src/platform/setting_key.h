#pragma once

#include "platform/settings_store.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace quillon {

// How a stored value is read back: strict readings take only a stored object of the key's own
// type; loose ones convert whatever is stored as SettingsStore's "Reading" functions do.
enum class SettingReading { strict, loose };

// One persisted setting: its key, the value that a missing or unusable entry reads as, and how
// strictly the stored object is read. Values are flags, integers, numbers, texts, lists of
// texts, or lists of exactly N numbers (anything else, e.g. four numbers for five, reads as
// the fallback).
template <typename T>
struct SettingKey {
    const char* key;
    T fallback;
    SettingReading reading = SettingReading::strict;

    T read(const SettingsStore& settings) const;
    void write(SettingsStore& settings, const T& value) const;
};

// A setting whose users keep its value within a range; the stored value itself stays as it was
// set.
template <typename T>
struct ClampedSettingKey : SettingKey<T> {
    T low;
    T high;

    T clamped(T value) const { return std::clamp(value, low, high); }
};

namespace detail {
template <typename T>
struct IsFloatArray : std::false_type {};
template <size_t N>
struct IsFloatArray<std::array<float, N>> : std::true_type {};
} // namespace detail

template <typename T>
T SettingKey<T>::read(const SettingsStore& settings) const
{
    const std::string name(key);
    const bool loose = reading == SettingReading::loose;
    if (loose && !settings.contains(name))
        return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        return loose ? settings.flagReading(name) : settings.flag(name).value_or(fallback);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return settings.integer(name).value_or(fallback);
    } else if constexpr (std::is_same_v<T, double>) {
        return loose ? settings.numberReading(name) : settings.number(name).value_or(fallback);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return settings.text(name).value_or(fallback);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return settings.textList(name).value_or(fallback);
    } else {
        static_assert(detail::IsFloatArray<T>::value, "no reading for this type of setting");
        const auto numbers = settings.numberList(name);
        if (!numbers || numbers->size() != std::tuple_size_v<T>)
            return fallback;
        T value {};
        std::transform(numbers->begin(), numbers->end(), value.begin(), [](double number) { return static_cast<float>(number); });
        return value;
    }
}

template <typename T>
void SettingKey<T>::write(SettingsStore& settings, const T& value) const
{
    const std::string name(key);
    if constexpr (std::is_same_v<T, bool>) {
        settings.setFlag(name, value);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        settings.setInteger(name, value);
    } else if constexpr (std::is_same_v<T, double>) {
        settings.setNumber(name, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        settings.setText(name, value);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        settings.setTextList(name, value);
    } else {
        static_assert(detail::IsFloatArray<T>::value, "no way to store this type of setting");
        settings.setNumberList(name, std::vector<double>(value.begin(), value.end()));
    }
}

} // namespace quillon
