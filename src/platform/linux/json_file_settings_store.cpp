#include "platform/linux/json_file_settings_store.h"

#include "platform/ascii_text.h"
#include "platform/diagnostics.h"
#include "platform/linux/xdg_config_home.h"
#include "platform/mutex_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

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

// Where and why the text does not parse, from the parser's message ("[json.exception.…] parse
// error at line 3, column 9: syntax error …", or "… number overflow parsing '1e999'").
std::string parseFault(const nlohmann::json::exception& error)
{
    std::string message = error.what();
    if (const size_t tag = message.find("] "); message.starts_with("[") && tag != std::string::npos)
        message.erase(0, tag + 2);
    const std::string lead = "parse error at ";
    const size_t colon = message.find(": ");
    if (!message.starts_with(lead) || colon == std::string::npos)
        return "it does not parse (" + message + ")";
    return "it does not parse at " + message.substr(lead.size(), colon - lead.size()) + " (" + message.substr(colon + 2)
        + ")";
}

std::string reason(int error)
{
    return std::strerror(error);
}

// "20250102-101500": when the file was put aside, in local time.
std::string nowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local));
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
    if (m_unread)
        sayUnreadLocked(true); // at start no editor is caught half way, as far as we can tell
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
        if (errno == ENOENT || errno == ENOTDIR) {
            // No file (yet), or gone between an editor's delete and its new file: keep what we
            // have in memory; there is nothing on disk to lose.
            m_unread.reset();
            m_folderInPlace = false;
        } else {
            unreadLocked("it cannot be read (" + reason(errno) + ")");
        }
        return;
    }
    struct ::stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    if (statted && S_ISDIR(info.st_mode)) {
        ::close(fd);
        if (!m_folderInPlace)
            sayLocked("A folder stands where Quillon keeps its settings file (" + m_path.string()
                      + "). Quillon leaves it alone, so settings changed now last only until it quits.");
        m_folderInPlace = true;
        m_unread.reset();
        return;
    }
    m_folderInPlace = false;
    // A pipe or the like is no settings file: nothing to read, and nothing lost by a save.
    const bool changed = statted && S_ISREG(info.st_mode) && stampOf(info) != m_stamp;
    std::string text;
    const bool taken = changed && readAll(fd, text);
    const int readError = errno;
    ::close(fd);
    if (changed && !taken) {
        unreadLocked("it cannot be read (" + reason(readError) + ")");
        return;
    }
    if (!taken)
        return;
    m_stamp = stampOf(info);
    if (trimmedOf(text, " \t\r\n").empty()) {
        // Most likely an editor's save under way; there is no text to lose either way.
        m_unread.reset();
        return;
    }
    try {
        nlohmann::json parsed = nlohmann::json::parse(text);
        if (!parsed.is_object()) {
            unreadLocked("it holds no JSON object");
            return;
        }
        m_values = std::move(parsed);
        m_unread.reset();
        ++m_outsideEdits; // our own saves note their stamp, so this one came from outside
        noteChange();
    } catch (const nlohmann::json::exception& error) { // out_of_range too, for a number past double
        unreadLocked(parseFault(error));
    }
}

void JsonFileSettingsStore::unreadLocked(std::string why) const
{
    if (m_unread && m_unread->why == why)
        return; // the same file still, as far as we can see
    m_unread = Unread { std::move(why) };
}

void JsonFileSettingsStore::sayUnreadLocked(bool starting) const
{
    m_unread->said = true;
    sayLocked("Quillon can't use its settings file " + m_path.string() + ": " + m_unread->why + ". It goes on with "
              + (starting ? "its defaults" : "the settings it had")
              + " and keeps your file: it moves it aside, never over it, when a setting is next changed.");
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
    if (m_unread && !m_unread->said) {
        if (m_unread->stood)
            sayUnreadLocked();
        m_unread->stood = true;
    }
    return m_outsideEdits;
}

std::vector<std::string> JsonFileSettingsStore::takeStoreProblems()
{
    MutexLock lock(m_mutex);
    return std::exchange(m_problems, {});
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
    if (m_folderInPlace)
        return; // said when it was found; the folder is the user's
    if (m_unread && !keepAsideLocked())
        return;
    std::error_code error;
    fs::create_directories(m_path.parent_path(), error);
    // Texts from the network may hold broken UTF-8; never let that stop a save.
    const std::string text = m_values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const fs::path temporary = m_path.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        saveFailedLocked(reason(errno));
        return;
    }
    const char* data = text.data();
    size_t left = text.size();
    int failure = 0;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0) {
            failure = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(fd) != 0 && failure == 0)
        failure = errno;
    ::close(fd);
    if (failure == 0 && ::rename(temporary.c_str(), m_path.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        saveFailedLocked(reason(failure));
        return;
    }
    m_saveFailing = false;
    // The rename changed the file's times: note them after it.
    struct ::stat info {};
    if (::stat(m_path.c_str(), &info) == 0)
        m_stamp = stampOf(info);
}

bool JsonFileSettingsStore::keepAsideLocked()
{
    if (!m_unread->said)
        sayUnreadLocked();
    // Renamed, not copied: the user's bytes stay as they are, even those we could not read.
    // An earlier file put aside is never replaced.
    const std::string stem = m_path.string() + ".broken-" + nowText();
    for (int n = 1; n < 100; ++n) {
        const std::string aside = n == 1 ? stem : stem + "-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            m_unread.reset();
            sayLocked("Quillon kept your settings file as " + aside + " and saved a new one in its place.");
            return true;
        }
        if (errno == ENOENT) {
            m_unread.reset(); // gone meanwhile: nothing left to keep
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    saveFailedLocked("the file it could not use cannot be moved aside (" + reason(errno) + ")");
    return false;
}

void JsonFileSettingsStore::saveFailedLocked(const std::string& why)
{
    diag("cannot save settings to %s: %s", m_path.c_str(), why.c_str());
    if (!m_saveFailing)
        sayLocked("Quillon can't save its settings to " + m_path.string() + ": " + why
                  + ". Settings changed now last only until it quits.");
    m_saveFailing = true;
}

} // namespace quillon
