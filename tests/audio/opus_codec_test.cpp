/*
 * Runs OpusCodec against the real libopus: a new encoder's settings are read back through
 * opus_encoder_ctl, a tone goes frame by frame through an encoder and a decoder, and a decoder is
 * given a lost and a malformed packet. Each test creates its own handles, so no codec state
 * carries over from one to the next.
 */
#include "audio/opus_codec.h"
#include "audio/audio_format.h"
#include "support/test_signals.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <span>
#include <vector>

namespace quillon {
namespace {

// The value starts at -1, which no caller expects, so a failed request also fails the caller's
// comparison. Only requests that write an opus_int32 fit here.
int encoderSetting(OpusEncoder* encoder, int request) {
    opus_int32 value = -1;
    EXPECT_EQ(opus_encoder_ctl(encoder, request, &value), OPUS_OK);
    return value;
}

TEST(OpusCodec, EncoderIsConfiguredForFullBandMusicWithoutFecOrDtx) {
    OpusCodec::EncoderHandle encoder(OpusCodec::encoderCreate(128000));
    ASSERT_NE(encoder, nullptr);
    OpusEncoder* e = encoder.get();
    EXPECT_EQ(encoderSetting(e, OPUS_GET_BITRATE_REQUEST), 128000);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_COMPLEXITY_REQUEST), 9);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_SIGNAL_REQUEST), OPUS_SIGNAL_MUSIC);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_MAX_BANDWIDTH_REQUEST), OPUS_BANDWIDTH_FULLBAND);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_BANDWIDTH_REQUEST), OPUS_BANDWIDTH_FULLBAND);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_INBAND_FEC_REQUEST), 0);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_PACKET_LOSS_PERC_REQUEST), 0);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_LSB_DEPTH_REQUEST), 16);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_DTX_REQUEST), 0);
    // Variable rate without the constraint makes the 128000 above an average to aim for, so packet
    // sizes may differ.
    EXPECT_EQ(encoderSetting(e, OPUS_GET_VBR_REQUEST), 1);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_VBR_CONSTRAINT_REQUEST), 0);
    EXPECT_EQ(encoderSetting(e, OPUS_GET_APPLICATION_REQUEST), OPUS_APPLICATION_AUDIO);
}

// There is no result to compare: the test passes if both calls return.
TEST(OpusCodec, DestroyingNoHandleDoesNothing) {
    OpusCodec::encoderDestroy(nullptr);
    OpusCodec::decoderDestroy(nullptr);
}

TEST(OpusCodec, SineSurvivesARoundTripAndLossIsConcealed) {
    OpusCodec::EncoderHandle encoder(OpusCodec::encoderCreate(128000));
    OpusCodec::DecoderHandle decoder(OpusCodec::decoderCreate());
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(decoder, nullptr);

    // Several frames, so that the codec's look-ahead is past and the last one carries the tone.
    constexpr int kFrame = AudioFormat::kFrame;
    const std::vector<float> tone = signal::sine(1000, 10 * kFrame);
    std::vector<float> decoded(OpusCodec::kMaxFrameSamples);
    std::vector<uint8_t> packet(1500);
    int samples = 0;
    for (int f = 0; f < 10; ++f) {
        const int bytes =
            OpusCodec::encodeFloat(encoder.get(), tone.data() + f * kFrame, kFrame, packet.data(), 1500);
        ASSERT_GT(bytes, 1);
        // Each pass overwrites the buffer from its start, so after the loop it holds only the
        // tenth frame.
        samples = OpusCodec::decodeFloat(decoder.get(), packet.data(), bytes, decoded.data(),
                                         int(decoded.size()));
        ASSERT_EQ(samples, kFrame);
    }
    // The codec is lossy, so loudness is compared, not samples: a sine of amplitude 0.5 has an rms
    // of about 0.354, and 0.304 to 0.404 passes.
    EXPECT_NEAR(signal::rms(std::span(decoded).first(size_t(samples))), 0.5 / std::sqrt(2.0), 0.05);

    // A null packet asks Opus to conceal a lost frame. With no packet to give the length, the last
    // argument sets it, hence kFrame and not the buffer's size.
    EXPECT_EQ(OpusCodec::decodeFloat(decoder.get(), nullptr, 0, decoded.data(), kFrame), kFrame);
}

TEST(OpusCodec, BrokenPacketReportsAnError) {
    OpusCodec::DecoderHandle decoder(OpusCodec::decoderCreate());
    std::vector<float> decoded(OpusCodec::kMaxFrameSamples);
    const uint8_t broken[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The buffer is as large as the one in the round trip, so lack of room does not explain the
    // negative result.
    EXPECT_LT(OpusCodec::decodeFloat(decoder.get(), broken, sizeof broken, decoded.data(),
                                     OpusCodec::kMaxFrameSamples),
              0);
}

} // namespace
} // namespace quillon
