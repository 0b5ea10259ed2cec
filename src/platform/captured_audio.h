#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillon {

// One block of captured float audio as a capture platform hands it over: either one buffer
// holding interleaved channels, or one buffer per channel. A view: it is valid only during the
// call that receives it.
struct CapturedAudio {
    struct Buffer {
        uint32_t channels = 0;       // interleaved channels in this buffer (as reported; may be 0)
        const float* data = nullptr; // null: the buffer carries no data
        size_t values = 0;           // float values in `data`
    };

    size_t frameCount = 0; // frames the platform reports for the block
    std::span<const Buffer> buffers;
};

} // namespace quillon
