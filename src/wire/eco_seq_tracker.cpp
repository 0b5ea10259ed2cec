#include "wire/eco_seq_tracker.h"

#include <cstdlib>

namespace quillon {
namespace {

constexpr int64_t kFrameUs = 10'000;
constexpr int32_t kLateWindow = 500;
constexpr uint32_t kMaxGapStep = 1000;
constexpr double kJitterGain = 0.0625;

} // namespace

EcoSeqTracker::Result EcoSeqTracker::update(uint8_t session, uint32_t seq, int64_t arrivalUs)
{
    if (!have) {
        have = true;
        sid = session;
        last = base = seq;
        received = 1;
        updateJitter(seq, arrivalUs);
        return { Outcome::first, 0 };
    }
    if (session != sid)
        return restart(session, seq);
    const uint32_t d = seq - last; // wraps
    if (d == 0)
        return { Outcome::duplicate, 0 };
    if (const auto back = static_cast<int32_t>(d); back < 0 && back >= -kLateWindow)
        return { Outcome::late, 0 };
    if (d <= kMaxGapStep) {
        last = seq;
        ++received;
        lost += d - 1;
        updateJitter(seq, arrivalUs);
        return d == 1 ? Result { Outcome::inOrder, 0 } : Result { Outcome::gap, d - 1 };
    }
    return restart(session, seq);
}

EcoSeqTracker::Result EcoSeqTracker::restart(uint8_t session, uint32_t seq)
{
    sid = session;
    last = base = seq;
    received = 1;
    lost = 0;
    // The jitter estimate survives a restart of the stream, but transits of the old stream
    // were measured against the old base: comparing across the two would add the old stream's
    // age to the jitter. The next packet only re-seeds the transit.
    haveTransit = false;
    return { Outcome::reset, 0 };
}

void EcoSeqTracker::updateJitter(uint32_t seq, int64_t arrivalUs)
{
    const auto offset = static_cast<int32_t>(seq - base);
    const int64_t transit = arrivalUs - int64_t { offset } * kFrameUs;
    if (haveTransit)
        jitterUs += (static_cast<double>(std::llabs(transit - prevTransit)) - jitterUs) * kJitterGain;
    prevTransit = transit;
    haveTransit = true;
}

} // namespace quillon
