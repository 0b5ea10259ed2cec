#include "platform/linux/ffmpeg_media_file.h"

#include "platform/linux/ffmpeg_log.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace quillon {

AVFormatContext* openMediaFile(const std::filesystem::path& path)
{
    quietFfmpegLog();
    // FFmpeg reads names as URLs; the scheme keeps it to the file.
    const std::string url = "file:" + path.string();
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, url.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    if (avformat_find_stream_info(container, nullptr) < 0)
        avformat_close_input(&container); // also sets it to null
    return container;
}

} // namespace quillon
