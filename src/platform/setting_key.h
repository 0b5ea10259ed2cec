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
// the fallback). An unusable entry is told to the store (SettingsStore::noteUnusable), which
// says it once; the entry itself stays as it was written.
template <typename T>
struct SettingKey {
    const char* key;
    T fallback;
    SettingReading reading = SettingReading::strict;

    T read(const SettingsStore& settings) const;
    void write(SettingsStore& settings, const T& value) const;

private:
    std::optional<T> stored(const SettingsStore& settings) const;
    static std::string expected();
};

namespace detail {
template <typename T>
struct IsFloatArray : std::false_type {};
template <size_t N>
struct IsFloatArray<std::array<float, N>> : std::true_type {};

template <typename T>
struct ElementOf {
    using type = T;
};
template <size_t N>
struct ElementOf<std::array<float, N>> {
    using type = float;
};
} // namespace detail

// A setting kept within a range: a stored value outside it reads as the nearer end, and the
// store keeps it as written until the setting is changed. A list's range holds for each number.
template <typename T>
struct ClampedSettingKey : SettingKey<T> {
    using Bound = typename detail::ElementOf<T>::type;
    Bound low;
    Bound high;

    T clamped(T value) const
    {
        if constexpr (detail::IsFloatArray<T>::value) {
            for (float& element : value)
                element = std::clamp(element, low, high);
            return value;
        } else {
            return std::clamp(value, low, high);
        }
    }
    T read(const SettingsStore& settings) const { return clamped(SettingKey<T>::read(settings)); }
};

template <typename T>
T SettingKey<T>::read(const SettingsStore& settings) const
{
    if (std::optional<T> value = stored(settings))
        return *std::move(value);
    const std::string name(key);
    if (settings.contains(name))
        settings.noteUnusable(name, expected());
    return fallback;
}

template <typename T>
std::optional<T> SettingKey<T>::stored(const SettingsStore& settings) const
{
    const std::string name(key);
    const bool loose = reading == SettingReading::loose;
    if constexpr (std::is_same_v<T, bool>) {
        return loose ? settings.looseFlag(name) : settings.flag(name);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return settings.integer(name);
    } else if constexpr (std::is_same_v<T, double>) {
        return loose ? settings.looseNumber(name) : settings.number(name);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return settings.text(name);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return settings.textList(name);
    } else {
        static_assert(detail::IsFloatArray<T>::value, "no reading for this type of setting");
        const auto numbers = settings.numberList(name);
        if (!numbers || numbers->size() != std::tuple_size_v<T>)
            return std::nullopt;
        T value {};
        std::transform(numbers->begin(), numbers->end(), value.begin(), [](double number) { return static_cast<float>(number); });
        return value;
    }
}

template <typename T>
std::string SettingKey<T>::expected()
{
    if constexpr (std::is_same_v<T, bool>)
        return "true or false";
    else if constexpr (std::is_same_v<T, int64_t>)
        return "a whole number";
    else if constexpr (std::is_same_v<T, double>)
        return "a number";
    else if constexpr (std::is_same_v<T, std::string>)
        return "a text in quotes";
    else if constexpr (std::is_same_v<T, std::vector<std::string>>)
        return "a list of texts in quotes";
    else
        return "a list of " + std::to_string(std::tuple_size_v<T>) + " numbers";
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
