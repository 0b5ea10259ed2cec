#include "models/recordings.h"

#include "audio/mac_recorder.h"
#include "platform/weakly.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace quillon {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

WallTime wallTime(fs::file_time_type time)
{
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration<double>(system.time_since_epoch()).count();
}

} // namespace

Recordings::Recordings(Services services, std::function<void()> changed)
    : m_services(std::move(services))
    , m_changed(std::move(changed))
{
}

Recordings::~Recordings() = default;

fs::path Recordings::folder() const
{
    return MacRecorder::folder(m_services.folders);
}

void Recordings::reload()
{
    const WallTime listed = m_services.clock.now();
    std::vector<RecordingItem> items;
    std::map<fs::path, Duration> durations;
    std::error_code error;
    for (fs::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (path.extension() != ".m4a")
            continue;
        // std::filesystem knows no birth time; a recording's last write is when it was closed.
        std::error_code noDate;
        std::error_code noSize;
        const auto written = it->last_write_time(noDate);
        const auto size = it->file_size(noSize);
        const double length = noDate || noSize ? m_services.audioFileInfo.seconds(path).value_or(0)
                                               : seconds(path, size, written, durations);
        items.push_back(RecordingItem { path, noDate ? listed : wallTime(written), noSize ? 0 : static_cast<int64_t>(size),
                                        length });
    }
    if (error)
        items.clear();
    std::stable_sort(items.begin(), items.end(), [](const RecordingItem& a, const RecordingItem& b) { return a.date > b.date; });
    m_items = std::move(items);
    m_durations = std::move(durations);
    m_changed();
}

double Recordings::seconds(const fs::path& path, uintmax_t size, fs::file_time_type written,
                           std::map<fs::path, Duration>& listed)
{
    const auto known = m_durations.find(path);
    if (known != m_durations.end() && known->second.size == size && known->second.written == written)
        return listed.insert_or_assign(path, known->second).first->second.seconds;
    const Duration read { size, written, m_services.audioFileInfo.seconds(path).value_or(0) };
    return listed.insert_or_assign(path, read).first->second.seconds;
}

void Recordings::stopPlayback()
{
    if (m_player)
        m_player->stop();
    m_playing.reset();
}

void Recordings::togglePlayback(const RecordingItem& item)
{
    if (m_playing == item.url) {
        stopPlayback();
        m_changed();
        return;
    }
    m_player = m_services.makePlayer(item.url); // the one it replaces stops as it goes
    // The player's end clears the mark at once; the check stays for a player replaced or stopped
    // behind the model's back.
    auto ended = [&main = m_services.main, weak = weak_from_this(), url = item.url] {
        main.post(weakly(weak, [url](Recordings& self) { self.watchPlayback(url); }));
    };
    if (m_player && m_player->start(std::move(ended))) {
        m_playing = item.url;
        m_changed();
        watchPlayback(item.url);
    }
}

void Recordings::watchPlayback(const fs::path& url)
{
    if (m_playing != url)
        return;
    if (m_player && m_player->isPlaying()) {
        m_services.main.postAfter(300ms, weakly(weak_from_this(), [url](Recordings& self) { self.watchPlayback(url); }));
        return;
    }
    m_playing.reset();
    m_changed();
}

void Recordings::remove(const RecordingItem& item)
{
    if (m_playing == item.url)
        stopPlayback();
    // The item comes from a view: only a listed ".m4a" file straight inside the folder goes (a
    // link there goes itself, never what it points to).
    const fs::path url = item.url.lexically_normal();
    if (url.extension() == ".m4a" && url.parent_path() == folder().lexically_normal()) {
        std::error_code ignored;
        fs::remove(url, ignored);
    }
    reload();
}

} // namespace quillon
