#pragma once

#include "platform/mutex.h"
#include "platform/settings_store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace quillon {

// Settings in one JSON object file, by default $XDG_CONFIG_HOME/quillon/settings.json.
// Every write replaces the file atomically (temporary file, fsync, rename). Reads come from
// memory: the sync layer reads on every tick and datagram and must never wait for the disk.
// Edits made by hand while the program runs, which is how the device-sync features
// ("eco_flags") are switched, are taken in by a look at the file: outsideEdits() looks (its
// owner calls it once a second), and so does every write, so that a save never goes over an
// edit it has not seen. The file counts as edited when it is another file than the one last
// read or written (an editor that saves by rename) or its size or times changed. An inotify
// watch on the folder spares outsideEdits() the look while nothing touched the file; without
// a watch (no folder yet, a symbolic link in the file's place) it looks every time.
//
// What the user wrote is never lost: a file that cannot be read or does not parse is left as it
// is, and before the first save over it, it is moved aside (settings.json.broken-<date>); a
// folder in the file's place is never touched, so nothing is saved while it is there. Each of
// these is said once through takeProblems(); a broken edit made while running is said once it
// has stood for a look, since the look before may have caught an editor's save half done.
class JsonFileSettingsStore final : public SettingsStore {
public:
    explicit JsonFileSettingsStore(std::filesystem::path path = defaultPath());
    ~JsonFileSettingsStore() override;
    JsonFileSettingsStore(const JsonFileSettingsStore&) = delete;
    JsonFileSettingsStore& operator=(const JsonFileSettingsStore&) = delete;

    static std::filesystem::path defaultPath();
    const std::filesystem::path& path() const { return m_path; }

    uint64_t outsideEdits() const override;

protected:
    nlohmann::json read(const std::string& key) const override;
    void write(const std::string& key, nlohmann::json value) override;
    std::vector<std::string> takeStoreProblems() override;

private:
    struct FileStamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedNs = 0;
        int64_t changedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const struct ::stat& info);

    void lookLocked() const REQUIRES(m_mutex);
    // False only when the folder's watch is in place and saw nothing of the file since the
    // last call; (re)places the watch when it is missing.
    bool touchedLocked() const REQUIRES(m_mutex);
    void saveLocked() REQUIRES(m_mutex);

    // The file holds what we could not take in (`why` says what): it is said, and kept aside
    // before a save.
    void unreadLocked(std::string why) const REQUIRES(m_mutex);
    void sayUnreadLocked(bool starting = false) const REQUIRES(m_mutex);
    // Moves the unread file aside; false when it stays in the way.
    bool keepAsideLocked() REQUIRES(m_mutex);
    void saveFailedLocked(const std::string& why) REQUIRES(m_mutex);
    void sayLocked(std::string text) const REQUIRES(m_mutex) { m_problems.push_back(std::move(text)); }

    struct Unread {
        std::string why;
        bool said = false;
        bool stood = false; // unchanged since a look before: no save under way
    };

    const std::filesystem::path m_path;
    mutable Mutex m_mutex;
    mutable nlohmann::json m_values GUARDED_BY(m_mutex) = nlohmann::json::object();
    // The file as we last read or wrote it; none before the first time.
    mutable std::optional<FileStamp> m_stamp GUARDED_BY(m_mutex);
    mutable uint64_t m_outsideEdits GUARDED_BY(m_mutex) = 0;
    mutable std::optional<Unread> m_unread GUARDED_BY(m_mutex);
    mutable bool m_folderInPlace GUARDED_BY(m_mutex) = false;
    bool m_saveFailing GUARDED_BY(m_mutex) = false; // said until a save works again
    mutable std::vector<std::string> m_problems GUARDED_BY(m_mutex);
    const int m_inotify; // -1 when inotify is not to be had
    mutable int m_watch GUARDED_BY(m_mutex) = -1;
};

} // namespace quillon
