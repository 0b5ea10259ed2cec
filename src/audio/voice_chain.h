#pragma once

#include "audio/equalizer.h"
#include "audio/feedback_delay.h"
#include "audio/pitch_shifter.h"
#include "audio/reverb.h"
#include "audio/triple_buffer.h"
#include "audio/voice_settings.h"
#include "platform/mutex.h"

namespace quillon {

// The voice effects of one output, mono at 48 kHz: equaliser (five voice bands, the telephone
// filters and a global gain) → pitch → delay → reverb. apply() may run on any thread while the
// render thread runs process(): the parameters travel through a triple buffer, so the render
// thread never waits, allocates or throws.
class VoiceChain {
public:
    // Every unit's parameters; a bypassed unit keeps its own.
    struct Parameters {
        Equalizer::Parameters eq;
        PitchShifter::Parameters pitch;
        FeedbackDelay::Parameters delay;
        Reverb::Parameters reverb;

        bool operator==(const Parameters&) const = default;
    };

    VoiceChain();

    // Configures the units for a voice; the render thread picks it up at its next block.
    void apply(const VoiceSettings& settings);
    // The parameters of the last apply (or of construction).
    Parameters parameters() const;
    // How late the chain plays its input with those parameters (the pitch unit's own delay;
    // the other units add none), in microseconds.
    int64_t delayUs() const;

    // Render thread only.
    void process(float* samples, int count);

private:
    static Parameters initialParameters();

    mutable Mutex m_lock;
    Parameters m_parameters GUARDED_BY(m_lock);
    // Written under m_lock; the render thread reads its own side without it.
    TripleBuffer<Parameters> m_published;

    // Render thread only.
    Equalizer m_eq;
    PitchShifter m_pitch;
    FeedbackDelay m_delay;
    Reverb m_reverb;
};

} // namespace quillon
