#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillon {

// Turns NTP-style four-timestamp probe exchanges into the peer's clock offset (peer minus this
// Mac), the best round trip, the offset's spread and the skew in ppm. t1 and t4 are this Mac's
// uptime in µs, t2 and t3 the peer's clock. A plain value with two bounded lists, reserved up
// front; the owner locks.
struct EcoClockFilter {
    struct Sample {
        int64_t offsetUs = 0;
        int64_t rttUs = 0;
        int64_t atUs = 0; // the sample's t4
        bool operator==(const Sample&) const = default;
    };

    static constexpr size_t kRecentSamples = 8;
    static constexpr size_t kHistoryPoints = 24;
    static constexpr size_t kLineSamples = 24; // the accepted samples offsetAt's line goes through

    std::vector<Sample> recent; // accepted samples, oldest first
    std::vector<std::pair<int64_t, int64_t>> history; // (t4, offsetUs) after each accepted sample
    bool valid = false; // an offset has been established
    int64_t offsetUs = 0;
    int64_t bestRttUs = 0; // smallest round trip among `recent`
    double skewPpm = 0.0; // within -200 to 200
    double spreadUs = 1e9; // standard deviation of the last 10 offsets; 1e9 while unknown
    int64_t maxStepUs = 2000; // largest move of offsetUs per sample once valid

    EcoClockFilter();

    // Feeds one completed probe exchange; false when the round trip is negative or above
    // 2 s, and then nothing changes.
    bool add(int64_t t1, int64_t t2, int64_t t3, int64_t t4);

    // The offset at `atUs` (this Mac's uptime), for timing play-out between probes. offsetUs
    // follows the best recent sample a fifth of the way per probe, so under drift it trails the
    // peer's clock by many probe intervals; this reads a line fitted through the last 24
    // samples themselves instead (two minutes at the slow probe pace: over Wi-Fi, eight samples
    // slope after a few noisy replies), each weighed by how little its round trip exceeds the
    // best one, with its slope (within the skew's bounds) once they span 5 s, and flat before.
    // offsetUs while there are no samples.
    int64_t offsetAt(int64_t atUs) const;
    // The slope of that line in ppm: how fast the offset that offsetAt reads moves. It follows
    // a drift within seconds, where skewPpm (fitted through the filtered offsets, which trail
    // the drift) takes minutes; 0 until the samples span 5 s.
    double driftPpm() const { return m_fit.slope * 1e6; }

private:
    // The line offsetAt reads, fitted once per accepted sample rather than per read: relative
    // to the best of its samples, through the weighted mean point (meanX, meanY) with `slope`.
    struct Fit {
        int64_t bestAtUs = 0;
        int64_t bestOffsetUs = 0;
        double meanX = 0.0;
        double meanY = 0.0;
        double slope = 0.0;
    };

    const Sample& bestSample() const; // of `recent`, which must not be empty
    void updateSpread();
    void updateSkew();
    void updateFit();

    std::vector<Sample> m_lineSamples; // the last kLineSamples accepted samples, oldest first
    Fit m_fit;
};

} // namespace quillon
