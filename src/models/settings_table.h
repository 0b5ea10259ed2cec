#pragma once

#include "platform/settings_store.h"

#include <functional>
#include <utility>
#include <vector>

namespace quillon {

// The settings of one model, each bound once to its effect (a BoundSetting row): the rows read
// their keys when the model is made, their setters store and take in, and reload() takes in
// what was edited in the settings file by hand.
class SettingsTable {
public:
    explicit SettingsTable(SettingsStore& store) : m_store(store) {}
    SettingsTable(const SettingsTable&) = delete;
    SettingsTable& operator=(const SettingsTable&) = delete;

    SettingsStore& store() const { return m_store; }
    // Every row whose stored value changed since it was read, in the order the rows were made,
    // is taken in as its setter would take it, without storing anything.
    void reload()
    {
        for (const auto& row : m_reloads)
            row();
    }
    // Made by each row.
    void add(std::function<void()> reload) { m_reloads.push_back(std::move(reload)); }

private:
    SettingsStore& m_store;
    std::vector<std::function<void()>> m_reloads;
};

} // namespace quillon
