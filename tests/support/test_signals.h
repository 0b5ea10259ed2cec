#pragma once

#include "audio/audio_format.h"

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillon::test {

// `count` samples of a sine at 48 kHz.
inline std::vector<float> sineTone(size_t count, double hz = 440.0, float amplitude = 0.5f)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / AudioFormat::kSampleRate));
    return samples;
}

// The bytes of a file; empty when it cannot be read.
inline std::string fileContents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

} // namespace quillon::test
