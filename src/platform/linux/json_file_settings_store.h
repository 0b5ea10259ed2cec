#pragma once

#include "platform/mutex.h"
#include "platform/settings_store.h"

#include <filesystem>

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
    void reloadIfChangedLocked() const REQUIRES(m_mutex);
    void saveLocked() REQUIRES(m_mutex);

    const std::filesystem::path m_path;
    mutable Mutex m_mutex;
    mutable nlohmann::json m_values GUARDED_BY(m_mutex) = nlohmann::json::object();
    mutable std::filesystem::file_time_type m_loadedTime GUARDED_BY(m_mutex) {};
    mutable std::uintmax_t m_loadedSize GUARDED_BY(m_mutex) = static_cast<std::uintmax_t>(-1);
    mutable uint64_t m_outsideEdits GUARDED_BY(m_mutex) = 0;
};

} // namespace quillon
