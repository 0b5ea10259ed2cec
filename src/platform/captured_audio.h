#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// The block mixed down to mono. One interleaved buffer: each frame the mean of its channels (a
// buffer that reports 0 channels counts as mono; one with fewer values than channels gives an
// empty block). Several buffers: the mean of the first two. Nothing when the block carries no
// usable audio.
std::optional<std::vector<float>> downMix(const CapturedAudio& audio);

} // namespace quillon
