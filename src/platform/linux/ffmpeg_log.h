#pragma once

namespace quillon {

// FFmpeg prints to stderr by default (encoder statistics, muxer warnings). The program keeps no
// log, so its messages are silenced unless developer diagnostics are on. Idempotent, any thread.
void quietFfmpegLog();

} // namespace quillon
