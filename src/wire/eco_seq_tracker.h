#pragma once

#include <cstdint>

namespace quillon {

// Classifies the timed audio datagrams of one peer by their session byte and 32-bit sequence
// number, counts received and lost frames and keeps an RFC 3550-style interarrival jitter, with
// the 10 ms frame spacing standing in for the media clock. A plain value: the owner locks.
struct EcoSeqTracker {
    enum class Outcome { first, inOrder, gap, late, duplicate, reset };

    struct Result {
        Outcome outcome = Outcome::first;
        uint32_t gapCount = 0; // missing frames for `gap`, 0 otherwise
        bool operator==(const Result&) const = default;
    };

    bool have = false; // a first packet has been seen
    uint8_t sid = 0; // session byte of the newest accepted packet
    uint32_t last = 0; // newest accepted sequence number
    uint32_t base = 0; // sequence number at the first packet or the last reset
    uint64_t received = 0; // since the first packet or the last reset
    uint64_t lost = 0; // sum of the gaps since the first packet or the last reset
    int64_t prevTransit = 0; // previous relative transit, µs
    bool haveTransit = false; // prevTransit holds a value of the current stream
    double jitterUs = 0.0; // smoothed interarrival jitter, µs

    // Constant time, no allocation: runs for every timed datagram. A sender numbers each
    // session from 0, so a packet of another session is a reset whatever its number.
    Result update(uint8_t session, uint32_t seq, int64_t arrivalUs);

private:
    Result restart(uint8_t session, uint32_t seq);
    void updateJitter(uint32_t seq, int64_t arrivalUs);
};

} // namespace quillon
