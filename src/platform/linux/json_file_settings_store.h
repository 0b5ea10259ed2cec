#pragma once

#include "platform/settings_store.h"

#include <filesystem>
#include <mutex>

namespace quillon {

// Settings in one JSON object file, by default $XDG_CONFIG_HOME/quillon/settings.json.
// Every write replaces the file atomically (temporary file, fsync, rename). Reads pick up
// edits made by hand while the program runs (the file is read again when its time or size
// changed), which is how the device-sync features ("eco_flags") are switched; outsideEdits()
// counts those edits, so that owners can apply them.
class JsonFileSettingsStore final : public SettingsStore {
public:
    explicit JsonFileSettingsStore(std::filesystem::path path = defaultPath());

    static std::filesystem::path defaultPath();
    const std::filesystem::path& path() const { return m_path; }

    uint64_t outsideEdits() const override;

protected:
    nlohmann::json read(const std::string& key) const override;
    void write(const std::string& key, nlohmann::json value) override;

private:
    void reloadIfChangedLocked() const;
    void saveLocked();

    const std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    mutable nlohmann::json m_values = nlohmann::json::object(); // guarded by m_mutex
    mutable std::filesystem::file_time_type m_loadedTime {};    // guarded by m_mutex
    mutable std::uintmax_t m_loadedSize = static_cast<std::uintmax_t>(-1); // guarded by m_mutex
    mutable uint64_t m_outsideEdits = 0;                                   // guarded by m_mutex
};

} // namespace quillon
