#pragma once

#include <memory>
#include <span>
#include <vector>

#include "audio/float_ring.h"

namespace soundtouch {
class SoundTouch;
}

namespace quillon {

// Shifts pitch without changing duration (SoundTouch), keeping the block size: the shifter
// works in bursts and with latency, so its output is collected in a queue and played once a
// safe amount is in; until then the unit plays silence.
//
// Re-tuning SoundTouch allocates, so every pitch the unit may play is prepared up front, each
// in its own instance; choosing one on the render thread only clears it.
class PitchShifter {
public:
    struct Parameters {
        bool bypass = true;
        float cents = 0;

        bool operator==(const Parameters&) const = default;
    };

    // Largest block handed to SoundTouch at once; longer blocks are cut up.
    static constexpr int kChunk = 512;

    explicit PitchShifter(std::span<const float> preparedCents);
    ~PitchShifter();
    PitchShifter(const PitchShifter&) = delete;
    PitchShifter& operator=(const PitchShifter&) = delete;

    // Render thread. A pitch that was not prepared (or 0 cents) passes audio through.
    void setParameters(const Parameters& parameters);
    void process(float* samples, int count);

    // How late the unit plays its input with these parameters, in samples: measured for each
    // prepared pitch at construction, 0 for audio passed through. Any thread: it reads only
    // what construction fixed.
    int64_t delaySamples(const Parameters& parameters) const;

private:
    struct Prepared {
        float cents;
        std::unique_ptr<soundtouch::SoundTouch> shifter;
        int64_t delaySamples = 0;
    };

    const Prepared* find(const Parameters& parameters) const;
    void processChunk(float* samples, int count);
    // Plays bursts of noise through `prepared` as the render thread would and takes the mean
    // delay of their onsets; leaves the unit as it was.
    int64_t measureDelay(const Prepared& prepared, std::span<const float> noise);

    std::vector<Prepared> m_prepared;
    soundtouch::SoundTouch* m_active = nullptr; // one of m_prepared, or none
    FloatRing m_queue;                          // shifted samples not yet played
    std::vector<float> m_received;              // kChunk samples taken from SoundTouch at a time
    int64_t m_startFill = 0;                    // queue depth at which play-out starts
    bool m_playing = false;
};

} // namespace quillon
