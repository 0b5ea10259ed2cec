/*
 * Turns a voice's look and gains into settings for four effect units and runs sample blocks
 * through them in place. apply() edits a locked master copy and publishes it whole; process()
 * takes the newest copy before touching a block, so the units change together and only between
 * blocks. Looks switch effects through bypass flags, with the units staying in the chain.
 */
#include "audio/voice_chain.h"

#include "platform/mutex_lock.h"

#include <algorithm>

#include "audio/audio_format.h"

namespace quillon {

namespace {

constexpr float kChipmunkCents = 700;
constexpr float kDeepCents = -600;
// Given to the pitch unit at construction. apply() picks its cents from these or bypasses the
// unit, and delayUs() relies on their delays being fixed, so a new pitched look needs its value
// here too.
constexpr float kPreparedCents[] = {kChipmunkCents, kDeepCents};

constexpr size_t kVoiceBands = 5;
// Positions in the band list below, after the voice bands at 0 to 4; reordering that list means
// changing these.
constexpr size_t kHighPassBand = 5;
constexpr size_t kLowPassBand = 6;
constexpr float kBandLimitDb = VoiceSettings::kBandLimitDb;
constexpr float kGlobalLimitDb = VoiceSettings::kGainLimitDb;

Equalizer::Parameters initialEqualizer() {
    using Type = Equalizer::FilterType;
    constexpr float kVoiceBandwidth = 1.2f;
    Equalizer::Parameters eq;
    eq.bands = {{
        {Type::lowShelf, 60, kVoiceBandwidth, 0, false},
        {Type::parametric, 230, kVoiceBandwidth, 0, false},
        {Type::parametric, 910, kVoiceBandwidth, 0, false},
        {Type::parametric, 3600, kVoiceBandwidth, 0, false},
        {Type::highShelf, 14000, kVoiceBandwidth, 0, false},
        {Type::highPass, 500, 0, 0, true},
        {Type::lowPass, 3400, 0, 0, true},
    }};
    return eq;
}

} // namespace

VoiceChain::Parameters VoiceChain::initialParameters() {
    Parameters parameters;
    parameters.eq = initialEqualizer();
    return parameters; // pitch, delay and reverb start bypassed
}

// m_parameters must be initialised first because the next two members copy it. The units are also
// set directly, since takeLatest() gives null until the first publish.
VoiceChain::VoiceChain()
    : m_parameters(initialParameters()),
      m_published(m_parameters),
      m_eq(m_parameters.eq),
      m_pitch(kPreparedCents) {
    m_delay.setParameters(m_parameters.delay);
    m_reverb.setParameters(m_parameters.reverb);
}

void VoiceChain::apply(const VoiceSettings& settings) {
    MutexLock guard(m_lock);
    Parameters& p = m_parameters;
    const VoiceLook look = settings.look;

    for (size_t i = 0; i < kVoiceBands; ++i) {
        // Gains out of range are pulled to the limit: 15 dB becomes 12.
        p.eq.bands[i].gain = std::clamp(settings.eq[i], -kBandLimitDb, kBandLimitDb);
    }
    p.eq.globalGain = std::clamp(settings.gainDb, -kGlobalLimitDb, kGlobalLimitDb);

    const bool telephone = look == VoiceLook::telephone;
    p.eq.bands[kHighPassBand].bypass = !telephone;
    p.eq.bands[kLowPassBand].bypass = !telephone;

    p.pitch.bypass = look != VoiceLook::chipmunk && look != VoiceLook::deep;
    p.pitch.cents = look == VoiceLook::chipmunk ? kChipmunkCents
                    : look == VoiceLook::deep   ? kDeepCents
                                                : 0;

    p.delay = FeedbackDelay::Parameters{look != VoiceLook::echo, 0.28f, 32, 32};

    if (look == VoiceLook::hall) {
        p.reverb = Reverb::Parameters{false, ReverbPreset::largeHall, 34};
    } else if (look == VoiceLook::room) {
        p.reverb = Reverb::Parameters{false, ReverbPreset::smallRoom, 26};
    } else {
        p.reverb.bypass = true; // preset and mix stay as they were
    }

    // Published with the lock still held, as the triple buffer allows one writer at a time.
    m_published.publish(p);
}

VoiceChain::Parameters VoiceChain::parameters() const {
    MutexLock guard(m_lock);
    return m_parameters;
}

// Multiplying before dividing keeps fractions of a millisecond: 100 samples at 48 per millisecond
// give 2083, not 2000.
int64_t VoiceChain::delayUs() const {
    const PitchShifter::Parameters pitch = parameters().pitch;
    // The prepared pitches' delays are fixed at construction: safe beside the render thread.
    return m_pitch.delaySamples(pitch) * 1000 / AudioFormat::kSamplesPerMs;
}

void VoiceChain::process(float* samples, int count) {
    if (const Parameters* latest = m_published.takeLatest()) {
        m_eq.setParameters(latest->eq);
        m_pitch.setParameters(latest->pitch);
        m_delay.setParameters(latest->delay);
        m_reverb.setParameters(latest->reverb);
    }
    m_eq.process(samples, count);
    m_pitch.process(samples, count);
    m_delay.process(samples, count);
    m_reverb.process(samples, count);
}

} // namespace quillon
