#include "audio/mac_recorder.h"

#include "platform/mutex_lock.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unordered_map>

namespace quillon {

namespace {

// The recorders not yet freed, so that the end of the program can finish their files.
struct OpenRecorders {
    Mutex mutex;
    std::unordered_map<const MacRecorder*, std::weak_ptr<MacRecorder>> recorders GUARDED_BY(mutex);
};

OpenRecorders& openRecorders()
{
    // Never destroyed: a recorder may still be freed during static destruction.
    static auto* registry = new OpenRecorders;
    return *registry;
}

// The phone's name fit for a file name: the characters that file systems or shells treat
// specially, and control characters (C0, DEL and the two-byte C1 range), become "-". Once "/"
// is gone the name cannot leave the folder.
std::string safeName(const std::string& name)
{
    constexpr std::string_view replaced = "/:\\?%*|\"<>";
    std::string safe;
    safe.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool c1 = byte == 0xC2 && i + 1 < name.size()
            && (static_cast<unsigned char>(name[i + 1]) & 0xE0) == 0x80; // C2 80 to C2 9F
        if (c1)
            ++i;
        const bool control = byte < 0x20 || byte == 0x7F || c1;
        safe += control || replaced.find(name[i]) != std::string_view::npos ? '-' : name[i];
    }
    return safe;
}

// "yyyy-MM-dd HH.mm.ss" in the current local time zone.
std::string localStamp(WallTime time)
{
    const auto seconds = static_cast<std::time_t>(std::floor(time));
    std::tm local {};
    tzset(); // follow a time zone changed while the program runs
    localtime_r(&seconds, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

} // namespace

std::filesystem::path MacRecorder::folder(const UserFolders& folders)
{
    const std::optional<std::filesystem::path> documents = folders.documents();
    std::filesystem::path recordings = (documents ? *documents : folders.temporary()) / "Recordings";
    std::error_code ignored; // creating the file fails later and says so
    std::filesystem::create_directories(recordings, ignored);
    return recordings;
}

std::shared_ptr<MacRecorder> MacRecorder::create(const Services& services, const std::string& name,
                                                 FailureHandler onFailure)
{
    const std::filesystem::path recordings = folder(services.folders);
    const std::string stem = safeName(name) + " " + localStamp(services.clock.now());
    // Two phones of one name, or a restart within the same second, give the same name; the
    // writer creates files exclusively, so a taken name moves on to the next number.
    for (int copy = 1;; ++copy) {
        const std::string suffix = copy == 1 ? "" : " " + std::to_string(copy);
        std::filesystem::path url = recordings / (stem + suffix + ".m4a");
        std::error_code error;
        std::unique_ptr<AacWriter> file = services.createWriter(url, kFormat, error);
        if (file) {
            std::shared_ptr<MacRecorder> recorder(new MacRecorder(
                std::move(url), std::move(file),
                services.dispatch.makeSerialQueue("quillon.recorder", QueuePriority::unspecified),
                std::move(onFailure)));
            OpenRecorders& registry = openRecorders();
            MutexLock lock(registry.mutex);
            registry.recorders.emplace(recorder.get(), recorder);
            return recorder;
        }
        if (error != std::errc::file_exists)
            return nullptr;
    }
}

void MacRecorder::closeAllOpen()
{
    std::vector<std::shared_ptr<MacRecorder>> open;
    {
        OpenRecorders& registry = openRecorders();
        MutexLock lock(registry.mutex);
        for (const auto& [_, weak] : registry.recorders) {
            if (auto recorder = weak.lock())
                open.push_back(std::move(recorder));
        }
    }
    // Without the lock: a recorder whose last owner lets go meanwhile is freed here, and its
    // destructor takes the lock.
    for (const auto& recorder : open)
        recorder->closeAndWait();
}

MacRecorder::MacRecorder(std::filesystem::path url, std::unique_ptr<AacWriter> file,
                         std::unique_ptr<SerialQueue> queue, FailureHandler onFailure)
    : m_url(std::move(url))
    , m_onFailure(std::move(onFailure))
    , m_file(std::move(file))
    , m_queue(std::move(queue))
{
}

MacRecorder::~MacRecorder()
{
    {
        OpenRecorders& registry = openRecorders();
        MutexLock lock(registry.mutex);
        registry.recorders.erase(this);
    }
    closeAndWait();
}

void MacRecorder::write(std::vector<float> samples)
{
    m_queue->post([this, samples = std::move(samples)] {
        if (!m_file)
            return;
        if (const std::error_code error = m_file->append(samples.data(), samples.size())) {
            m_file.reset(); // the writer has closed it with what reached the disk
            if (m_onFailure)
                m_onFailure(m_url, error);
        }
    });
}

void MacRecorder::closeAndWait()
{
    m_queue->sync([this] { m_file.reset(); }); // the writer finishes the file as it goes
}

} // namespace quillon
