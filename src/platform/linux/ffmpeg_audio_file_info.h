#pragma once

#include "platform/audio_file_info.h"

namespace quillon {

// Reads audio files with libavformat. The length is the duration the container states for its
// first audio stream, from time 0 on; for MPEG-4 files that leaves out the encoder's priming
// (which the edit list skips) and the padding of the last packet (our recordings keep it exact
// to the sample, see FfmpegAacWriter). A fragmented file without its closing index, as a crash
// leaves it, is measured by its fragments.
class FfmpegAudioFileInfo final : public AudioFileInfo {
public:
    std::optional<double> seconds(const std::filesystem::path& path) const override;
};

} // namespace quillon
