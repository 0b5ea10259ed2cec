#include "wire/eco_clock_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace quillon {
namespace {

// The peer's stamps come from the network: intermediate sums are taken in 128 bits so that
// no stamp can overflow them.
using Wide = __int128;

constexpr Wide kMaxRttUs = 2'000'000;
constexpr double kStepGain = 0.2;
constexpr size_t kSpreadPoints = 10;
constexpr size_t kSkewMinPoints = 6;
constexpr Wide kSkewMinSpanUs = 20'000'000;
constexpr double kMaxSkewPpm = 200.0;
// A sample's offset is off by at most half of what its round trip spends beyond the shortest
// one; round trips within this much of the best count about as good as the best.
constexpr double kFitFloorUs = 1000.0;
// A slope fitted over less time than this would be mostly the samples' noise.
constexpr Wide kFitMinSpanUs = 5'000'000;

template<typename Item>
void appendBounded(std::vector<Item>& list, Item item, size_t bound)
{
    if (list.size() == bound)
        list.erase(list.begin());
    list.push_back(item);
}

// The first of equal round trips wins, so the oldest one on ties. `samples` must not be empty.
const EcoClockFilter::Sample& shortestRoundTrip(const std::vector<EcoClockFilter::Sample>& samples)
{
    return *std::min_element(samples.begin(), samples.end(),
        [](const EcoClockFilter::Sample& a, const EcoClockFilter::Sample& b) { return a.rttUs < b.rttUs; });
}

} // namespace

EcoClockFilter::EcoClockFilter()
{
    recent.reserve(kRecentSamples);
    m_lineSamples.reserve(kLineSamples);
    history.reserve(kHistoryPoints);
}

bool EcoClockFilter::add(int64_t t1, int64_t t2, int64_t t3, int64_t t4)
{
    const Wide rtt = (Wide { t4 } - t1) - (Wide { t3 } - t2);
    if (rtt < 0 || rtt > kMaxRttUs)
        return false;
    // Division of the wide sum truncates toward zero, as the 64-bit one would.
    const auto offset = static_cast<int64_t>(((Wide { t2 } - t1) + (Wide { t3 } - t4)) / 2);
    appendBounded(recent, Sample { offset, static_cast<int64_t>(rtt), t4 }, kRecentSamples);
    appendBounded(m_lineSamples, recent.back(), kLineSamples);

    const Sample& best = bestSample();
    bestRttUs = best.rttUs;
    if (!valid) {
        offsetUs = best.offsetUs;
        valid = true;
    } else {
        const auto limit = static_cast<double>(maxStepUs);
        const double step = std::clamp(static_cast<double>(Wide { best.offsetUs } - offsetUs) * kStepGain, -limit, limit);
        offsetUs += std::llround(step); // halves away from zero
    }
    appendBounded(history, std::pair { t4, offsetUs }, kHistoryPoints);
    updateSpread();
    updateSkew();
    updateFit();
    return true;
}

const EcoClockFilter::Sample& EcoClockFilter::bestSample() const
{
    return shortestRoundTrip(recent);
}

void EcoClockFilter::updateSpread()
{
    if (history.size() < kSpreadPoints)
        return;
    const auto points = std::span(history).last(kSpreadPoints);
    double mean = 0.0;
    for (const auto& point : points)
        mean += static_cast<double>(point.second);
    mean /= kSpreadPoints;
    double squares = 0.0;
    for (const auto& point : points)
        squares += (static_cast<double>(point.second) - mean) * (static_cast<double>(point.second) - mean);
    spreadUs = std::sqrt(squares / kSpreadPoints);
}

void EcoClockFilter::updateSkew()
{
    if (history.size() < kSkewMinPoints || Wide { history.back().first } - history.front().first < kSkewMinSpanUs)
        return;
    const auto count = static_cast<double>(history.size());
    double meanX = 0.0;
    double meanY = 0.0;
    for (const auto& [at, offset] : history) {
        meanX += static_cast<double>(at);
        meanY += static_cast<double>(offset);
    }
    meanX /= count;
    meanY /= count;
    double sxx = 0.0;
    double sxy = 0.0;
    for (const auto& [at, offset] : history) {
        const double dx = static_cast<double>(at) - meanX;
        sxx += dx * dx;
        sxy += dx * (static_cast<double>(offset) - meanY);
    }
    if (sxx > 0.0)
        skewPpm = std::clamp(sxy / sxx * 1'000'000.0, -kMaxSkewPpm, kMaxSkewPpm);
}

void EcoClockFilter::updateFit()
{
    // Everything relative to the best sample: the peer's stamps may lie anywhere in 64 bits.
    const Sample& best = shortestRoundTrip(m_lineSamples);
    const auto weight = [&](const Sample& sample) {
        const double excess = static_cast<double>(sample.rttUs - best.rttUs) + kFitFloorUs;
        return 1.0 / (excess * excess);
    };
    const auto x = [&](const Sample& sample) { return static_cast<double>(Wide { sample.atUs } - best.atUs); };
    const auto y = [&](const Sample& sample) { return static_cast<double>(Wide { sample.offsetUs } - best.offsetUs); };
    double sw = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    for (const Sample& sample : m_lineSamples) {
        const double w = weight(sample);
        sw += w;
        sx += w * x(sample);
        sy += w * y(sample);
    }
    const double meanX = sx / sw;
    const double meanY = sy / sw;
    double sxx = 0.0;
    double sxy = 0.0;
    for (const Sample& sample : m_lineSamples) {
        const double dx = x(sample) - meanX;
        sxx += weight(sample) * dx * dx;
        sxy += weight(sample) * dx * (y(sample) - meanY);
    }
    const bool spans = Wide { m_lineSamples.back().atUs } - m_lineSamples.front().atUs >= kFitMinSpanUs;
    const double maxSlope = kMaxSkewPpm * 1e-6;
    const double slope = spans && sxx > 0.0 ? std::clamp(sxy / sxx, -maxSlope, maxSlope) : 0.0;
    m_fit = Fit { best.atUs, best.offsetUs, meanX, meanY, slope };
}

int64_t EcoClockFilter::offsetAt(int64_t atUs) const
{
    if (recent.empty())
        return offsetUs;
    const double fromBest = m_fit.meanY + m_fit.slope * (static_cast<double>(Wide { atUs } - m_fit.bestAtUs) - m_fit.meanX);
    // Within the bounds of 64 bits, as far out as the samples may lie.
    constexpr double kLimit = 9.2e18;
    const Wide offset = Wide { m_fit.bestOffsetUs } + static_cast<Wide>(std::clamp(fromBest, -kLimit, kLimit));
    return static_cast<int64_t>(std::clamp<Wide>(offset, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
}

} // namespace quillon
