#pragma once

#include "platform/audio_file_info.h"

namespace quillon {

// Reads audio files with libavformat. The length is the duration the container states for its
// first audio stream; for MPEG-4 files that is the span of the edit list, which leaves out the
// encoder's priming and the padding of the last packet (our recordings keep it exact to the
// sample, see FfmpegAacWriter).
class FfmpegAudioFileInfo final : public AudioFileInfo {
public:
    std::optional<double> seconds(const std::filesystem::path& path) const override;
};

} // namespace quillon
