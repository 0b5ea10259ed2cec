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
    // A queue of its own: a folder of long recordings takes seconds to read, which would hold
    // up the utility queue's timed sends.
    , m_reader(m_services.dispatch.makeSerialQueue("quillon.recordings", QueuePriority::utility))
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
    ByPath<Duration> durations;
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
        const Version version { noSize ? 0 : size, noDate ? fs::file_time_type::min() : written };
        const std::optional<double> seconds = duration(path, version, durations).seconds;
        items.push_back(RecordingItem { path, noDate ? listed : wallTime(written), noSize ? 0 : static_cast<int64_t>(size),
                                        seconds.value_or(0), !seconds });
    }
    if (error) {
        items.clear();
        durations.clear();
    }
    std::stable_sort(items.begin(), items.end(), [](const RecordingItem& a, const RecordingItem& b) { return a.date > b.date; });
    m_items = std::move(items);
    m_durations = std::move(durations);
    // Newest first, as the list shows them.
    for (const RecordingItem& item : m_items) {
        const Version& version = m_durations.at(item.url).version;
        const auto reading = m_reading.find(item.url);
        if (!item.measuring || (reading != m_reading.end() && reading->second == version))
            continue;
        m_reading.insert_or_assign(item.url, version);
        m_reader->post([&info = m_services.audioFileInfo, &main = m_services.dispatch.main(), weak = weak_from_this(),
                        path = item.url, version] {
            const double seconds = info.seconds(path).value_or(0);
            main.post(weakly(weak, [path, version, seconds](Recordings& self) { self.measured(path, version, seconds); }));
        });
    }
    m_changed();
}

Recordings::Duration& Recordings::duration(const fs::path& path, const Version& version, ByPath<Duration>& listed)
{
    const auto known = m_durations.find(path);
    if (known != m_durations.end() && known->second.version == version)
        return listed.insert_or_assign(path, known->second).first->second;
    return listed.insert_or_assign(path, Duration { version, std::nullopt }).first->second;
}

void Recordings::measured(const fs::path& path, const Version& version, double seconds)
{
    if (const auto reading = m_reading.find(path); reading != m_reading.end() && reading->second == version)
        m_reading.erase(reading);
    // Only for the file as it is listed now: one changed or gone meanwhile has its own reading.
    const auto known = m_durations.find(path);
    if (known == m_durations.end() || known->second.version != version || known->second.seconds)
        return;
    known->second.seconds = seconds;
    for (RecordingItem& item : m_items) {
        if (item.url.native() == path.native()) {
            item.seconds = seconds;
            item.measuring = false;
        }
    }
    m_changed();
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
    auto ended = [&main = m_services.dispatch.main(), weak = weak_from_this(), url = item.url] {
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
        m_services.dispatch.main().postAfter(300ms, weakly(weak_from_this(), [url](Recordings& self) { self.watchPlayback(url); }));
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
