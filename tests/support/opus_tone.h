#pragma once

// Phone-like audio datagrams for tests and benchmarks: a sine encoded as 10 ms Opus packets, bare
// or behind the timed form's header.

#include "audio/audio_format.h"
#include "audio/opus_codec.h"
#include "wire/timed_audio_header.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace quillon::test {

class OpusTone {
public:
    explicit OpusTone(double hz = 440.0, float amplitude = 0.5f)
        : m_encoder(OpusCodec::encoderCreate(128000))
        , m_hz(hz)
        , m_amplitude(amplitude)
    {
    }

    // The next 10 ms of the tone, phase continuing from the packet before.
    std::vector<uint8_t> nextPacket()
    {
        using AudioFormat::kFrame;
        float frame[kFrame];
        for (int i = 0; i < kFrame; ++i, ++m_sample)
            frame[i] = m_amplitude
                * static_cast<float>(std::sin(2 * std::numbers::pi * m_hz * static_cast<double>(m_sample)
                                              / AudioFormat::kSampleRate));
        std::vector<uint8_t> packet(1500);
        const int bytes = OpusCodec::encodeFloat(m_encoder.get(), frame, kFrame, packet.data(),
                                                 static_cast<int32_t>(packet.size()));
        packet.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
        return packet;
    }

private:
    OpusCodec::EncoderHandle m_encoder;
    double m_hz;
    float m_amplitude;
    int64_t m_sample = 0;
};

// The timed form of `packet`: its header, then the packet.
inline std::vector<uint8_t> timedDatagram(uint8_t sid, uint32_t seq, const std::vector<uint8_t>& packet)
{
    std::vector<uint8_t> datagram(TimedAudioHeader::kSize);
    TimedAudioHeader::encode(sid, seq, std::span(datagram).first<TimedAudioHeader::kSize>());
    datagram.insert(datagram.end(), packet.begin(), packet.end());
    return datagram;
}

} // namespace quillon::test
