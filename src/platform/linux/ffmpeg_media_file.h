#pragma once

#include <filesystem>

struct AVFormatContext;

namespace quillon {

// Opens `path` for reading with its stream information; null when it is no media file FFmpeg
// knows. The name is always a file: one like "pipe:0" or "data:…" is never taken for a
// protocol. The caller closes the result with avformat_close_input.
AVFormatContext* openMediaFile(const std::filesystem::path& path);

} // namespace quillon
