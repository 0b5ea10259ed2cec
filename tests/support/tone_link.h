#pragma once

#include "audio/audio_format.h"
#include "audio/audio_streamer.h"
#include "audio/mac_receiver.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace quillon::test {

// Timed audio from one desktop's sender to another's receive mixer: a 440 Hz tone goes in at the
// sender 10 ms at a time while the receiver renders as its output device would, and the receiver
// tells how well the sender's audio lines up with its anchor.
class ToneLink {
public:
    ToneLink(AudioStreamer& sender, MacReceiver& receiver, std::string senderHost)
        : m_sender(sender)
        , m_receiver(receiver)
        , m_senderHost(std::move(senderHost))
    {
    }

    // One frame in at the sender and one out at the receiver.
    void step()
    {
        for (float& sample : m_tone) {
            sample = static_cast<float>(0.4 * std::sin(m_phase));
            m_phase += 2 * std::numbers::pi * 440 / AudioFormat::kSampleRate;
        }
        m_sender.pushSystem(m_tone);
        m_receiver.render("", m_out.data(), AudioFormat::kFrame);
    }

    // Frames and probes cross a real socket while time is virtual and moves in 10 ms steps, so a
    // busy machine shifts what the receiver measures by a step or two. Loopback tests ask for the
    // mechanism within this bound; the alignment benchmark measures the precision.
    static constexpr int64_t kLoopbackBoundUs = 25'000;

    // The sender's audio plays at a fixed ratio, anchored, within `boundUs` of its anchor.
    bool aligned(int64_t boundUs) const
    {
        bool steady = false;
        m_receiver.withPeer(m_senderHost, [&](RxPeer& peer) {
            steady = peer.anchor && peer.errInit && peer.jb.timedRatio() && std::abs(peer.errUs) < boundUs;
        });
        return steady;
    }

    int64_t packets() const
    {
        int64_t count = 0;
        m_receiver.withPeer(m_senderHost, [&](RxPeer& peer) { count = peer.inbox->packets; });
        return count;
    }

    // What the receiver holds of the sender, for a failure message.
    std::string describe() const
    {
        std::string state = "no peer";
        m_receiver.withPeer(m_senderHost, [&](RxPeer& peer) {
            state = "anchor " + std::to_string(peer.anchor.has_value()) + " errInit " + std::to_string(peer.errInit)
                + " ratio " + std::to_string(peer.jb.timedRatio().value_or(-1)) + " err " + std::to_string(peer.errUs)
                + " packets " + std::to_string(peer.inbox->packets.load()) + " clock " + std::to_string(peer.clock.valid);
        });
        return state;
    }

private:
    AudioStreamer& m_sender;  // not owned
    MacReceiver& m_receiver;  // not owned
    const std::string m_senderHost;
    std::vector<float> m_tone = std::vector<float>(AudioFormat::kFrame);
    std::vector<float> m_out = std::vector<float>(AudioFormat::kFrame);
    double m_phase = 0;
};

} // namespace quillon::test
