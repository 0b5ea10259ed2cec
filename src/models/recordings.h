#pragma once

#include "models/recording_item.h"
#include "platform/audio_file_info.h"
#include "platform/audio_player.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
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
        Dispatch& dispatch; // the main queue, and the queue that reads durations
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
    // Lists the folder again, at once; the durations follow. A file's duration is read once per
    // version of the file (its size and last write), off the main queue: reading a long
    // fragmented file takes tens of ms. Until it is in, the item is `measuring`.
    void reload();
    void togglePlayback(const RecordingItem& item);
    // Removes the file only when it is a recording of the folder: nothing else is ever deleted.
    void remove(const RecordingItem& item);

private:
    // What tells one content of a file from another.
    struct Version {
        uintmax_t size = 0;
        std::filesystem::file_time_type written;
        bool operator==(const Version&) const = default;
    };
    struct Duration {
        Version version;
        std::optional<double> seconds; // none while it is being read
    };
    // Paths as the folder gave them, compared as text: a path's own order compares component
    // by component, which a folder of a hundred recordings feels on every length that comes in.
    struct ByText {
        bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const { return a.native() < b.native(); }
    };
    template <typename Value>
    using ByPath = std::map<std::filesystem::path, Value, ByText>;

    // The duration of `path` as it is now; asks for it to be read when it is not known yet.
    Duration& duration(const std::filesystem::path& path, const Version& version, ByPath<Duration>& listed);
    void measured(const std::filesystem::path& path, const Version& version, double seconds);
    void watchPlayback(const std::filesystem::path& url);
    void stopPlayback();

    const Services m_services;
    const std::function<void()> m_changed;
    std::vector<RecordingItem> m_items;
    std::optional<std::filesystem::path> m_playing;
    std::unique_ptr<AudioPlayer> m_player;
    ByPath<Duration> m_durations;                // of the files last listed
    ByPath<Version> m_reading;                   // asked for, not yet in
    const std::unique_ptr<SerialQueue> m_reader; // "quillon.recordings"; last, goes first
};

} // namespace quillon
