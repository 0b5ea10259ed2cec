#pragma once

#include <filesystem>
#include <optional>

namespace quillon {

// Reads facts about audio files.
class AudioFileInfo {
public:
    virtual ~AudioFileInfo() = default;

    // The playing time in seconds: the file's length in audio frames divided by its sample
    // rate. The length counts the frames a player presents, so encoder priming and the padding
    // of the last packet are not part of it. None when the file cannot be opened as audio.
    virtual std::optional<double> seconds(const std::filesystem::path& path) const = 0;
};

} // namespace quillon
