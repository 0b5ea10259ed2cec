#pragma once

#include "platform/settings_store.h"

#include <mutex>

namespace quillon::test {

// In-memory settings for tests; `raw` lets a test store values of any JSON type,
// `editOutside` stands for a hand edit of the settings file (a null value removes the key), and
// `writes` counts the program's own writes and `reads` every reading.
class MemorySettingsStore final : public SettingsStore {
public:
    void setRaw(const std::string& key, nlohmann::json value)
    {
        write(key, std::move(value));
        noteChange();
    }
    nlohmann::json raw(const std::string& key) const { return read(key); }
    void editOutside(const std::string& key, nlohmann::json value)
    {
        std::lock_guard lock(m_mutex);
        store(key, std::move(value));
        ++m_outsideEdits;
        noteChange();
    }
    uint64_t outsideEdits() const override
    {
        std::lock_guard lock(m_mutex);
        return m_outsideEdits;
    }
    size_t writes() const
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    size_t reads() const
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

protected:
    nlohmann::json read(const std::string& key) const override
    {
        std::lock_guard lock(m_mutex);
        ++m_reads;
        const auto it = m_values.find(key);
        return it == m_values.end() ? nlohmann::json() : *it;
    }
    void write(const std::string& key, nlohmann::json value) override
    {
        std::lock_guard lock(m_mutex);
        store(key, std::move(value));
        ++m_writes;
    }

private:
    void store(const std::string& key, nlohmann::json value) // under m_mutex
    {
        if (value.is_null())
            m_values.erase(key);
        else
            m_values[key] = std::move(value);
    }

    mutable std::mutex m_mutex;
    nlohmann::json m_values = nlohmann::json::object();
    uint64_t m_outsideEdits = 0;
    size_t m_writes = 0;
    mutable size_t m_reads = 0;
};

} // namespace quillon::test
