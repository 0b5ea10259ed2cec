#include "audio/pitch_shifter.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>

#include "audio/audio_format.h"

namespace quillon {

namespace {
constexpr int kWarmUpChunks = 200; // 2 s: lets SoundTouch's buffers reach their steady size

// The delay measurement: bursts of noise with room between them for the longest delay, played
// in blocks of one 10 ms frame. The first burst meets the start-up silence, so it is left out.
constexpr int kBurstSamples = 100 * AudioFormat::kSamplesPerMs;
constexpr int kBurstPeriod = 300 * AudioFormat::kSamplesPerMs;
constexpr int kBursts = 8;
constexpr float kOnsetLevel = 0.05f; // the noise peaks at 0.5
} // namespace

PitchShifter::PitchShifter(std::span<const float> preparedCents) : m_received(kChunk) {
    // Warm up with a busy signal in chunks of every size class the render thread may hand
    // over: SoundTouch sizes its internal buffers by what it has seen, and silence in one
    // chunk size leaves some of them short.
    std::vector<float> noise(kChunk);
    uint32_t seed = 12345;
    for (float& sample : noise) {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    for (float cents : preparedCents) {
        auto shifter = std::make_unique<soundtouch::SoundTouch>();
        shifter->setSampleRate(AudioFormat::kSampleRate);
        shifter->setChannels(1);
        shifter->setPitchSemiTones(static_cast<double>(cents) / 100.0);
        for (int i = 0; i < kWarmUpChunks; ++i) {
            const int size = i % 2 == 0 ? kChunk : 1 + (i * 37) % kChunk;
            shifter->putSamples(noise.data(), static_cast<unsigned>(size));
            while (shifter->receiveSamples(m_received.data(), kChunk) > 0) {
            }
        }
        shifter->clear();
        // Output arrives a sequence at a time; with one sequence and one chunk queued, the
        // next burst lands before the queue runs dry.
        m_startFill = std::max<int64_t>(
            m_startFill, shifter->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE) + kChunk);
        m_prepared.push_back({cents, std::move(shifter)});
    }
    for (Prepared& prepared : m_prepared) {
        prepared.delaySamples = measureDelay(prepared, noise);
    }
}

PitchShifter::~PitchShifter() = default;

int64_t PitchShifter::measureDelay(const Prepared& prepared, std::span<const float> noise) {
    std::vector<float> signal(static_cast<size_t>(kBursts) * kBurstPeriod, 0.0f);
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int i = 0; i < kBurstSamples; ++i) {
            signal[static_cast<size_t>(burst * kBurstPeriod + i)] = noise[static_cast<size_t>(i) % noise.size()];
        }
    }
    m_active = prepared.shifter.get();
    for (size_t at = 0; at < signal.size(); at += AudioFormat::kFrame) {
        process(signal.data() + at, static_cast<int>(std::min<size_t>(AudioFormat::kFrame, signal.size() - at)));
    }
    int64_t total = 0;
    int onsets = 0;
    for (int burst = 1; burst < kBursts; ++burst) {
        const size_t start = static_cast<size_t>(burst) * kBurstPeriod;
        const auto window = std::span(signal).subspan(start, kBurstPeriod);
        const auto onset = std::find_if(window.begin(), window.end(),
                                        [](float sample) { return std::abs(sample) > kOnsetLevel; });
        if (onset != window.end()) {
            total += onset - window.begin();
            ++onsets;
        }
    }
    m_active->clear();
    m_active = nullptr;
    m_queue.discard();
    m_playing = false;
    return onsets > 0 ? total / onsets : 0;
}

int64_t PitchShifter::delaySamples(const Parameters& parameters) const {
    const Prepared* prepared = find(parameters);
    return prepared != nullptr ? prepared->delaySamples : 0;
}

const PitchShifter::Prepared* PitchShifter::find(const Parameters& parameters) const {
    if (parameters.bypass) {
        return nullptr;
    }
    const Prepared* found = nullptr;
    for (const Prepared& prepared : m_prepared) {
        if (prepared.cents == parameters.cents && prepared.cents != 0) {
            found = &prepared;
        }
    }
    return found;
}

void PitchShifter::setParameters(const Parameters& parameters) {
    const Prepared* prepared = find(parameters);
    soundtouch::SoundTouch* active = prepared != nullptr ? prepared->shifter.get() : nullptr;
    if (active != m_active && active != nullptr) {
        // Start clean: no audio from the last time this pitch played.
        active->clear();
        m_queue.discard();
        m_playing = false;
    }
    m_active = active;
}

void PitchShifter::process(float* samples, int count) {
    if (m_active == nullptr) {
        return;
    }
    for (int done = 0; done < count; done += kChunk) {
        processChunk(samples + done, std::min(kChunk, count - done));
    }
}

void PitchShifter::processChunk(float* samples, int count) {
    m_active->putSamples(samples, static_cast<unsigned>(count));
    while (const unsigned received = m_active->receiveSamples(m_received.data(), kChunk)) {
        m_queue.write(m_received.data(), received);
    }
    if (!m_playing && m_queue.fill() >= m_startFill) {
        m_playing = true;
    }
    const int64_t played = m_playing ? m_queue.read(samples, count) : 0;
    if (played < count) {
        // Ran dry (or not started): silence, and wait for a safe depth again.
        std::fill(samples + played, samples + count, 0.0f);
        m_playing = false;
    }
}

} // namespace quillon
