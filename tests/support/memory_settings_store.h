#pragma once

#include "platform/settings_store.h"

#include <mutex>

namespace quillon::test {

// In-memory settings for tests; `raw` lets a test store values of any JSON type.
class MemorySettingsStore final : public SettingsStore {
public:
    void setRaw(const std::string& key, nlohmann::json value) { write(key, std::move(value)); }
    nlohmann::json raw(const std::string& key) const { return read(key); }

protected:
    nlohmann::json read(const std::string& key) const override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.find(key);
        return it == m_values.end() ? nlohmann::json() : *it;
    }
    void write(const std::string& key, nlohmann::json value) override
    {
        std::lock_guard lock(m_mutex);
        if (value.is_null())
            m_values.erase(key);
        else
            m_values[key] = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    nlohmann::json m_values = nlohmann::json::object();
};

} // namespace quillon::test
