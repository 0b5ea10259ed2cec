#include "platform/linux/json_file_settings_store.h"

#include "platform/diagnostics.h"
#include "platform/linux/xdg_config_home.h"
#include "platform/mutex_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace fs = std::filesystem;

namespace {

// The whole rest of the file, or false when reading failed.
bool readAll(int fd, std::string& text)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
    }
}

// Whatever may leave another file, or other content, at the path.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

int64_t nanoseconds(const timespec& time)
{
    return int64_t { time.tv_sec } * 1'000'000'000 + time.tv_nsec;
}

} // namespace

fs::path JsonFileSettingsStore::defaultPath()
{
    fs::path base = xdgConfigHome();
    if (base.empty())
        base = fs::temp_directory_path();
    return base / "quillon" / "settings.json";
}

JsonFileSettingsStore::JsonFileSettingsStore(fs::path path)
    : m_path(std::move(path))
    , m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    MutexLock lock(m_mutex);
    touchedLocked(); // the watch first, so that no edit slips in between the read and it
    lookLocked();
}

JsonFileSettingsStore::~JsonFileSettingsStore()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
}

bool JsonFileSettingsStore::touchedLocked() const
{
    if (m_inotify < 0)
        return true;
    bool touched = false;
    bool lost = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // drained
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                touched = true;
                continue;
            }
            if (event->wd != m_watch)
                continue; // the end of a watch given up before
            // Events name the folder's entries; our own save's temporary file is not the file.
            if (event->len == 0 || m_path.filename() == event->name)
                touched = true;
            // A folder moved away takes the watch with it; one deleted ends it.
            if (event->mask & (IN_IGNORED | IN_MOVE_SELF))
                lost = true;
        }
    }
    if (m_watch >= 0 && !touched)
        return false;
    struct ::stat info {};
    // A link's target changes where the folder's watch cannot see it.
    if (::lstat(m_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        lost = true;
    if (lost && m_watch >= 0) {
        ::inotify_rm_watch(m_inotify, m_watch);
        m_watch = -1;
    }
    if (m_watch < 0 && !S_ISLNK(info.st_mode))
        m_watch = ::inotify_add_watch(m_inotify, m_path.parent_path().c_str(), kWatchMask);
    return true;
}

JsonFileSettingsStore::FileStamp JsonFileSettingsStore::stampOf(const struct ::stat& info)
{
    return { static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), info.st_size,
             nanoseconds(info.st_mtim), nanoseconds(info.st_ctim) };
}

void JsonFileSettingsStore::lookLocked() const
{
    // Not blocking: a pipe put in the file's place must not hang the main thread.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // No file (yet), or gone between an editor's delete and its new file: keep what we
        // have in memory.
        return;
    }
    struct ::stat info {};
    std::string text;
    const bool changed = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && stampOf(info) != m_stamp;
    const bool taken = changed && readAll(fd, text);
    ::close(fd);
    if (!taken)
        return;
    const bool first = !m_stamp;
    m_stamp = stampOf(info);
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        m_values = std::move(parsed);
        ++m_outsideEdits; // our own saves note their stamp, so this one came from outside
        noteChange();
    } else if (first) {
        // A broken file is left alone on disk; the program runs on its defaults.
        diag("settings file %s is not a JSON object; using defaults", m_path.c_str());
    } else {
        // Most likely an edit half saved: keep going on the last good settings.
        diag("settings file %s is not a JSON object; keeping the settings read before", m_path.c_str());
    }
}

nlohmann::json JsonFileSettingsStore::read(const std::string& key) const
{
    MutexLock lock(m_mutex);
    const auto it = m_values.find(key);
    return it == m_values.end() ? nlohmann::json() : *it;
}

uint64_t JsonFileSettingsStore::outsideEdits() const
{
    MutexLock lock(m_mutex);
    if (touchedLocked())
        lookLocked();
    return m_outsideEdits;
}

void JsonFileSettingsStore::write(const std::string& key, nlohmann::json value)
{
    MutexLock lock(m_mutex);
    lookLocked();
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
    // The rename changed the file's times: note them after it.
    struct ::stat info {};
    if (::stat(m_path.c_str(), &info) == 0)
        m_stamp = stampOf(info);
}

} // namespace quillon
