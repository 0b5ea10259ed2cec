#pragma once

#include <cstdint>
#include <string>

namespace quillon {

// The audio side that the sync engine steers: the desktop's sync participant implements it over
// the receive mixer and the sender. Called from the sync tick queue and the main thread.
class EcoAudioEngine {
public:
    virtual ~EcoAudioEngine() = default;

    // Probe handling, timed mode of mixer and sender, and the sender's target latency.
    virtual void applyConfig(bool clock, bool audioV2, int targetMs) = 0;
    virtual void sendProbe(const std::string& host, uint16_t port) = 0;
    // The receive mixer's health report.
    virtual std::string healthReport() const = 0;
    // Whether the sender treats `host` as a timed-audio receiver (from now on) or not.
    virtual void markTimedPeer(const std::string& host, bool timed) = 0;
};

} // namespace quillon
