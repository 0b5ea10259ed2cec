#pragma once

// Phone-like audio datagrams for tests and benchmarks: a sine encoded as 10 ms Opus packets, bare
// or behind the timed form's header.

#include "audio/opus_codec.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace quillon::test {

class OpusTone {
public:
    static constexpr int kFrame = 480; // 10 ms at 48 kHz

    explicit OpusTone(double hz = 440.0, float amplitude = 0.5f)
        : m_encoder(OpusCodec::encoderCreate(128000))
        , m_hz(hz)
        , m_amplitude(amplitude)
    {
    }

    // The next 10 ms of the tone, phase continuing from the packet before.
    std::vector<uint8_t> nextPacket()
    {
        float frame[kFrame];
        for (int i = 0; i < kFrame; ++i, ++m_sample)
            frame[i] = m_amplitude
                * static_cast<float>(std::sin(2 * std::numbers::pi * m_hz * static_cast<double>(m_sample) / 48000));
        std::vector<uint8_t> packet(1500);
        const int bytes = OpusCodec::encodeFloat(m_encoder.get(), frame, kFrame, packet.data(), 1500);
        packet.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
        return packet;
    }

private:
    OpusCodec::EncoderHandle m_encoder;
    double m_hz;
    float m_amplitude;
    int64_t m_sample = 0;
};

// FF FF FF FE, version 1, the session byte, the sequence number big-endian, then the packet.
inline std::vector<uint8_t> timedDatagram(uint8_t sid, uint32_t seq, const std::vector<uint8_t>& packet)
{
    std::vector<uint8_t> datagram { 0xFF, 0xFF, 0xFF, 0xFE, 1, sid, static_cast<uint8_t>(seq >> 24),
                                    static_cast<uint8_t>(seq >> 16), static_cast<uint8_t>(seq >> 8),
                                    static_cast<uint8_t>(seq) };
    datagram.insert(datagram.end(), packet.begin(), packet.end());
    return datagram;
}

} // namespace quillon::test
