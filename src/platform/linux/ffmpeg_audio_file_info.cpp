#include "platform/linux/ffmpeg_audio_file_info.h"

#include "platform/linux/ffmpeg_log.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quillon {

std::optional<double> FfmpegAudioFileInfo::seconds(const std::filesystem::path& path) const
{
    quietFfmpegLog();
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> result;
    if (avformat_find_stream_info(container, nullptr) >= 0) {
        const int index = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* stream = container->streams[index];
            if (stream->duration != AV_NOPTS_VALUE)
                result = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
            else if (container->duration != AV_NOPTS_VALUE)
                result = static_cast<double>(container->duration) / AV_TIME_BASE;
            else
                result = 0.0;
        }
    }
    avformat_close_input(&container);
    return result;
}

} // namespace quillon
