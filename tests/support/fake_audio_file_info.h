#pragma once

#include "platform/audio_file_info.h"

#include <map>
#include <string>

namespace quillon::test {

// Durations by file name; any other file cannot be read as audio.
class FakeAudioFileInfo final : public AudioFileInfo {
public:
    std::optional<double> seconds(const std::filesystem::path& path) const override
    {
        const auto it = durations.find(path.filename().string());
        return it == durations.end() ? std::nullopt : std::optional<double>(it->second);
    }

    std::map<std::string, double> durations;
};

} // namespace quillon::test
