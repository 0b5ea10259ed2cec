#include "platform/linux/json_file_settings_store.h"

#include "platform/diagnostics.h"
#include "platform/linux/xdg_config_home.h"
#include "platform/mutex_lock.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace quillon {

namespace fs = std::filesystem;

fs::path JsonFileSettingsStore::defaultPath()
{
    fs::path base = xdgConfigHome();
    if (base.empty())
        base = fs::temp_directory_path();
    return base / "quillon" / "settings.json";
}

JsonFileSettingsStore::JsonFileSettingsStore(fs::path path)
    : m_path(std::move(path))
{
    MutexLock lock(m_mutex);
    reloadIfChangedLocked();
}

void JsonFileSettingsStore::reloadIfChangedLocked() const
{
    std::error_code error;
    const auto time = fs::last_write_time(m_path, error);
    if (error) {
        // No file (yet): keep what we have in memory.
        return;
    }
    const auto size = fs::file_size(m_path, error);
    if (error || (time == m_loadedTime && size == m_loadedSize))
        return;
    const bool first = m_loadedSize == static_cast<std::uintmax_t>(-1);
    m_loadedTime = time;
    m_loadedSize = size;
    std::ifstream in(m_path);
    nlohmann::json parsed = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        m_values = std::move(parsed);
        ++m_outsideEdits; // our own saves note their time and size, so this one came from outside
    } else if (first) {
        // A broken file is left alone on disk; the program runs on its defaults.
        diag("settings file %s is not a JSON object; using defaults", m_path.c_str());
        m_values = nlohmann::json::object();
    } else {
        // Most likely an edit half saved: keep going on the last good settings.
        diag("settings file %s is not a JSON object; keeping the settings read before", m_path.c_str());
    }
}

nlohmann::json JsonFileSettingsStore::read(const std::string& key) const
{
    MutexLock lock(m_mutex);
    reloadIfChangedLocked();
    const auto it = m_values.find(key);
    return it == m_values.end() ? nlohmann::json() : *it;
}

uint64_t JsonFileSettingsStore::outsideEdits() const
{
    MutexLock lock(m_mutex);
    reloadIfChangedLocked();
    return m_outsideEdits;
}

void JsonFileSettingsStore::write(const std::string& key, nlohmann::json value)
{
    MutexLock lock(m_mutex);
    reloadIfChangedLocked();
    if (value.is_null())
        m_values.erase(key);
    else
        m_values[key] = std::move(value);
    saveLocked();
}

void JsonFileSettingsStore::saveLocked()
{
    std::error_code error;
    fs::create_directories(m_path.parent_path(), error);
    // Texts from the network may hold broken UTF-8; never let that stop a save.
    const std::string text = m_values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const fs::path temporary = m_path.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        diag("cannot write settings to %s", temporary.c_str());
        return;
    }
    const char* data = text.data();
    size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
        diag("cannot replace settings file %s", m_path.c_str());
        ::unlink(temporary.c_str());
        return;
    }
    m_loadedTime = fs::last_write_time(m_path, error);
    m_loadedSize = fs::file_size(m_path, error);
}

} // namespace quillon
