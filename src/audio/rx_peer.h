#pragma once

#include "audio/jitter_buffer.h"
#include "audio/rx_inbox.h"
#include "platform/clock.h"
#include "wire/eco_anchor.h"
#include "wire/eco_clock_filter.h"
#include "wire/eco_drift_pi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class MacRecorder;

// One sender that plays on this Mac: a phone, keyed by its IPv4 address, or the microphone
// monitor "local". Every field is guarded by the lock of the MacReceiver that holds the peer;
// the device-sync layer reaches `clock`, `pi`, `errInit` and the jitter buffer's timed ratio under that lock.
// What the network thread touches lives in `inbox`, which has its own rules.
struct RxPeer {
    // A phone's inbox gets its own decoder; the monitor needs none.
    RxPeer(std::string ip, std::string name, bool isLocal, WallTime now);

    std::string ip;
    std::string name;
    bool isLocal = false;
    const std::shared_ptr<RxInbox> inbox; // shared with the network thread's table
    JitterBuffer jb;
    float gain = 1.0f; // linear
    bool muted = false;
    std::string route; // output-device uid; "" is the system output
    float level = 0;   // meter, 0 to 1
    WallTime started;
    float gateGain = 1.0f; // smoothed noise-gate state, 0 to 1
    // The recorder attached, as the owner sees it; the inbox holds it too, for the network thread.
    std::shared_ptr<MacRecorder> recorder;
    EcoClockFilter clock;
    std::optional<Eco::Anchor> anchor; // the sender's latest timing anchor
    EcoDriftPI pi;
    double errUs = 0;      // smoothed play-out timing error
    bool errInit = false;  // errUs holds a value
    int64_t lastPiUs = 0;  // uptime of the last controller step
    // When the sample at the jitter buffer's read position leaves the speaker, as the last pull
    // left it: where that pull's first sample sounds plus the samples it took. 0 before any pull.
    int64_t playAtUs = 0;

    // Valid, with at least 10 points of history that spread less than a millisecond.
    bool clockStable() const;

    // Concealment of one lost frame through the inbox's decoder (no packet): the samples
    // written, below 1 for none. Never waits: while the network thread decodes, there is none.
    int conceal(float* out, int capacity);
    // conceal() for the jitter buffer's pull; none without a decoder. Refers to this peer.
    ConcealFn concealFn();
};

} // namespace quillon
