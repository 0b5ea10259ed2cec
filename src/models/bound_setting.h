#pragma once

#include "models/settings_table.h"
#include "platform/setting_key.h"

#include <concepts>
#include <functional>
#include <utility>

namespace quillon {

// One stored setting bound to its effect, a row of its model's SettingsTable: read when made,
// stored and taken in by set(), taken in again when the file was edited by hand.
template <typename T>
class BoundSetting {
public:
    // What taking a value in does; it gets the value replaced (the new one is value()).
    using Effect = std::function<void(const T& before)>;
    // How the value is kept in the store, for a setting spread over several keys.
    struct Codec {
        std::function<T(const SettingsStore&)> read;
        std::function<void(SettingsStore&, const T&)> write;
    };

    // A SettingKey or a ClampedSettingKey, read by its own rule.
    template <typename Key>
        requires std::derived_from<Key, SettingKey<T>>
    BoundSetting(SettingsTable& table, const Key& key, Effect effect)
        : BoundSetting(table,
                       Codec { [&key](const SettingsStore& store) { return key.read(store); },
                               [&key](SettingsStore& store, const T& value) { key.write(store, value); } },
                       std::move(effect))
    {
    }
    BoundSetting(SettingsTable& table, Codec codec, Effect effect)
        : m_store(table.store())
        , m_codec(std::move(codec))
        , m_effect(std::move(effect))
        , m_value(m_codec.read(m_store))
    {
        table.add([this] {
            if (T stored = m_codec.read(m_store); !(stored == m_value))
                take(std::move(stored));
        });
    }
    BoundSetting(const BoundSetting&) = delete;
    BoundSetting& operator=(const BoundSetting&) = delete;

    const T& value() const { return m_value; }
    // Stores first, then takes it in: what the effect tells finds the new value stored.
    void set(T value)
    {
        m_codec.write(m_store, value);
        take(std::move(value));
    }
    // Stores a value whose effect the caller carries out itself.
    void keep(T value)
    {
        m_codec.write(m_store, value);
        m_value = std::move(value);
    }

private:
    void take(T value)
    {
        const T before = std::exchange(m_value, std::move(value));
        m_effect(before);
    }

    SettingsStore& m_store;
    const Codec m_codec;
    const Effect m_effect;
    T m_value;
};

} // namespace quillon
