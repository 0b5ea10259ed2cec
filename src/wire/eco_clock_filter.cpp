#include "wire/eco_clock_filter.h"

#include <algorithm>
#include <cmath>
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

template<typename Item>
void appendBounded(std::vector<Item>& list, Item item, size_t bound)
{
    if (list.size() == bound)
        list.erase(list.begin());
    list.push_back(item);
}

} // namespace

EcoClockFilter::EcoClockFilter()
{
    recent.reserve(kRecentSamples);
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

    // The first of equal round trips wins, so the oldest one on ties.
    const Sample& best = *std::min_element(recent.begin(), recent.end(),
        [](const Sample& a, const Sample& b) { return a.rttUs < b.rttUs; });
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
    return true;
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

} // namespace quillon
