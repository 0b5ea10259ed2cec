#pragma once

#include "models/recording_item.h"
#include "platform/audio_file_info.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/executor.h"
#include "platform/user_folders.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillon {

// The recordings folder as the recordings page shows it: its ".m4a" files newest first, and the
// one playing. Confined to the main queue. Owned through std::shared_ptr: delayed work holds it
// weakly.
class Recordings final : public std::enable_shared_from_this<Recordings> {
public:
    struct Services {
        const UserFolders& folders;
        const AudioFileInfo& audioFileInfo;
        AudioPlayerFactory makePlayer;
        const Clock& clock;
        Executor& main;
    };

    // `changed` is called whenever the list or the playing file changes.
    Recordings(Services services, std::function<void()> changed);
    ~Recordings();
    Recordings(const Recordings&) = delete;
    Recordings& operator=(const Recordings&) = delete;

    const std::vector<RecordingItem>& items() const { return m_items; }
    const std::optional<std::filesystem::path>& playing() const { return m_playing; }
    // Where the recorder writes (made when missing).
    std::filesystem::path folder() const;
    // Lists the folder again. A file's duration is read only when its size or last write
    // changed since the last listing: reading a long fragmented file takes tens of ms.
    void reload();
    void togglePlayback(const RecordingItem& item);
    // Removes the file only when it is a recording of the folder: nothing else is ever deleted.
    void remove(const RecordingItem& item);

private:
    struct Duration {
        uintmax_t size = 0;
        std::filesystem::file_time_type written;
        double seconds = 0;
    };

    double seconds(const std::filesystem::path& path, uintmax_t size, std::filesystem::file_time_type written,
                   std::map<std::filesystem::path, Duration>& listed);
    void watchPlayback(const std::filesystem::path& url);
    void stopPlayback();

    const Services m_services;
    const std::function<void()> m_changed;
    std::vector<RecordingItem> m_items;
    std::optional<std::filesystem::path> m_playing;
    std::unique_ptr<AudioPlayer> m_player;
    std::map<std::filesystem::path, Duration> m_durations; // of the files last listed
};

} // namespace quillon
