#include "platform/captured_audio.h"

#include <algorithm>

namespace quillon {

std::optional<std::vector<float>> downMix(const CapturedAudio& audio)
{
    if (audio.frameCount == 0 || audio.buffers.empty())
        return std::nullopt;
    const CapturedAudio::Buffer& first = audio.buffers[0];
    if (audio.buffers.size() == 1) {
        // Interleaved: the mean of each frame's channels.
        const size_t channels = first.channels == 0 ? 1 : first.channels;
        if (first.data == nullptr)
            return std::nullopt;
        if (first.values < channels)
            return std::vector<float>();
        const size_t frames = first.values / channels;
        if (channels == 1)
            return std::vector<float>(first.data, first.data + frames);
        std::vector<float> mono(frames);
        for (size_t i = 0; i < frames; ++i) {
            const float* frame = first.data + i * channels;
            float sum = 0.0f;
            for (size_t c = 0; c < channels; ++c)
                sum += frame[c];
            mono[i] = sum / static_cast<float>(channels);
        }
        return mono;
    }
    // One buffer per channel: the first two, averaged; further channels are left out.
    const CapturedAudio::Buffer& second = audio.buffers[1];
    if (first.data == nullptr || second.data == nullptr)
        return std::nullopt;
    // Never read past the shorter of the two.
    const size_t frames = std::min(first.values, second.values);
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i)
        mono[i] = (first.data[i] + second.data[i]) * 0.5f;
    return mono;
}

} // namespace quillon
