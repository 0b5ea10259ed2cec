#pragma once

#include <cstdint>
#include <memory>

// libopus's opaque states (opus.h declares them the same way).
struct OpusEncoder;
struct OpusDecoder;

// The one place that calls libopus: 48 kHz mono, float samples. A null handle means "none".
// A handle is not safe from two threads at once; no call allocates.
namespace quillon::OpusCodec {

// 120 ms, the longest Opus frame: room for any packet's samples.
constexpr int kMaxFrameSamples = 5760;

// A music-quality, full-band, unconstrained-VBR encoder without FEC or DTX, so that every 10 ms
// frame is a self-contained packet. Null when libopus cannot create one.
OpusEncoder* encoderCreate(int32_t bitrate);
// Bytes written, or a negative libopus error.
int encodeFloat(OpusEncoder* encoder, const float* samples, int frameSize, uint8_t* out,
                int32_t capacity);
void encoderDestroy(OpusEncoder* encoder); // null is ignored

OpusDecoder* decoderCreate();
// Samples decoded, or a negative libopus error. A null packet with length 0 asks for
// concealment of `capacity` samples. In-band FEC is never requested.
int decodeFloat(OpusDecoder* decoder, const uint8_t* packet, int32_t length, float* out,
                int capacity);
// The samples a packet decodes to at 48 kHz, or a negative libopus error; decodes nothing.
int packetSamples(const uint8_t* packet, int32_t length);
void decoderDestroy(OpusDecoder* decoder); // null is ignored

struct EncoderDeleter {
    void operator()(OpusEncoder* encoder) const { encoderDestroy(encoder); }
};
struct DecoderDeleter {
    void operator()(OpusDecoder* decoder) const { decoderDestroy(decoder); }
};
using EncoderHandle = std::unique_ptr<OpusEncoder, EncoderDeleter>;
using DecoderHandle = std::unique_ptr<OpusDecoder, DecoderDeleter>;

} // namespace quillon::OpusCodec
