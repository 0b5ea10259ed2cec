#include "platform/linux/ffmpeg_audio_file_info.h"

#include "platform/linux/ffmpeg_log.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quillon {

std::optional<double> FfmpegAudioFileInfo::seconds(const std::filesystem::path& path) const
{
    quietFfmpegLog();
    // FFmpeg reads names as URLs: without the scheme a file named "data:…" or "pipe:0" would
    // be taken for a protocol instead of the file.
    const std::string url = "file:" + path.string();
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, url.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<double> result;
    if (avformat_find_stream_info(container, nullptr) >= 0) {
        const int index = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* stream = container->streams[index];
            // Stream information fills in the duration wherever the container allows; an
            // audio stream without one (a bare stream of unknown length) counts as 0.
            result = stream->duration == AV_NOPTS_VALUE
                ? 0.0
                : static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        }
    }
    avformat_close_input(&container);
    return result;
}

} // namespace quillon
