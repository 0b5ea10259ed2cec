#include "platform/linux/ffmpeg_audio_file_info.h"

#include "platform/linux/ffmpeg_media_file.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace quillon {

std::optional<double> FfmpegAudioFileInfo::seconds(const std::filesystem::path& path) const
{
    AVFormatContext* container = openMediaFile(path);
    if (container == nullptr)
        return std::nullopt;
    std::optional<double> result;
    const int index = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVStream* stream = container->streams[index];
        // Stream information fills in the duration wherever the container allows; an audio
        // stream without one (a bare stream of unknown length) counts as 0. Audio before time
        // 0 is the encoder's priming, which a fragmented MPEG-4 file's edit list moves there
        // while its duration still counts it.
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : std::min<int64_t>(stream->start_time, 0);
        result = stream->duration == AV_NOPTS_VALUE
            ? 0.0
            : static_cast<double>(stream->duration + start) * av_q2d(stream->time_base);
    }
    avformat_close_input(&container);
    return result;
}

} // namespace quillon
