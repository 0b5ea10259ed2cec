/*
 * Wraps libopus for mono float audio. Creation turns a libopus failure into null, while encoding,
 * decoding and packet inspection hand back libopus's own result, so a negative value is an error
 * code. All codec state lives in the handles; nothing is kept here between calls.
 */
#include "audio/opus_codec.h"

#include "audio/audio_format.h"

#include <opus.h>

namespace quillon::OpusCodec {

namespace {
constexpr int kChannels = 1;
} // namespace

OpusEncoder* encoderCreate(int32_t bitrate) {
    int error = OPUS_OK;
    OpusEncoder* encoder = opus_encoder_create(AudioFormat::kSampleRate, kChannels, OPUS_APPLICATION_AUDIO, &error);
    if (error != OPUS_OK || encoder == nullptr) {
        return nullptr;
    }
    // Fixed once here so that every caller streams the same way; results are ignored on purpose.
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(bitrate));
    // Near the top of libopus's scale of 0 to 10: more CPU time for better quality.
    opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(9));
    opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC));
    opus_encoder_ctl(encoder, OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
    opus_encoder_ctl(encoder, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_FULLBAND));
    opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(0));
    opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(0));
    // A hint about the precision of the source; the samples themselves stay float.
    opus_encoder_ctl(encoder, OPUS_SET_LSB_DEPTH(16));
    opus_encoder_ctl(encoder, OPUS_SET_DTX(0));
    opus_encoder_ctl(encoder, OPUS_SET_VBR(1));
    // A hard frame may exceed the average: at 96,000 b/s a 10 ms frame averages 120 bytes, but
    // only the capacity given to encodeFloat() is a firm limit.
    opus_encoder_ctl(encoder, OPUS_SET_VBR_CONSTRAINT(0));
    return encoder;
}

int encodeFloat(OpusEncoder* encoder, const float* samples, int frameSize, uint8_t* out,
                int32_t capacity) {
    // frameSize must be a duration Opus allows, such as 480 samples for 10 ms; other sizes give
    // OPUS_BAD_ARG.
    return opus_encode_float(encoder, samples, frameSize, out, capacity);
}

void encoderDestroy(OpusEncoder* encoder) {
    if (encoder != nullptr) {
        opus_encoder_destroy(encoder);
    }
}

OpusDecoder* decoderCreate() {
    int error = OPUS_OK;
    OpusDecoder* decoder = opus_decoder_create(AudioFormat::kSampleRate, kChannels, &error);
    if (error != OPUS_OK || decoder == nullptr) {
        return nullptr;
    }
    return decoder;
}

int decodeFloat(OpusDecoder* decoder, const uint8_t* packet, int32_t length, float* out,
                int capacity) {
    // For concealment, capacity must be a multiple of 2.5 ms (120 samples).
    return opus_decode_float(decoder, packet, length, out, capacity, 0);
}

int packetSamples(const uint8_t* packet, int32_t length) {
    return opus_packet_get_nb_samples(packet, length, AudioFormat::kSampleRate);
}

void decoderDestroy(OpusDecoder* decoder) {
    if (decoder != nullptr) {
        opus_decoder_destroy(decoder);
    }
}

} // namespace quillon::OpusCodec
