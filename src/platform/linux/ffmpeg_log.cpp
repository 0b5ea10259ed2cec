/*
 * Sets libavutil's process-wide log level, once per process.
 */
#include "platform/linux/ffmpeg_log.h"

#include "platform/diagnostics.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace quillon {

void quietFfmpegLog()
{
    static std::once_flag once;
    // Diagnostics are read on the first call only; racing callers wait for it.
    std::call_once(once, [] { av_log_set_level(diagnosticsEnabled() ? AV_LOG_WARNING : AV_LOG_QUIET); });
}

} // namespace quillon
