/*
 * Opens an audio file with FFmpeg, decodes its best audio stream to the end and returns the
 * stream's description with the samples of one channel. Each setup step needs the one before it,
 * and a failure in any of them gives nullopt. Once the container is open, every outcome runs
 * through the same cleanup at the end.
 */
#pragma once

// What FFmpeg reads back from an audio file, for tests of what the recorder wrote.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

// The stream's description and the decoded samples of its first channel. The decoder keeps the
// encoder's priming where the container does not mark it for skipping.
struct ReadBack {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    int64_t bitRate = 0;
    std::vector<float> samples;
};

inline std::optional<ReadBack> readBack(const std::filesystem::path& path)
{
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<ReadBack> result;
    const AVCodec* codec = nullptr;
    // An index of -1 stands for unreadable stream info; av_find_best_stream also returns a
    // negative value when it finds no stream, so one test below covers both.
    const int index = avformat_find_stream_info(container, nullptr) < 0
        ? -1
        : av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* decoder = index < 0 ? nullptr : avcodec_alloc_context3(codec);
    if (decoder && avcodec_parameters_to_context(decoder, container->streams[index]->codecpar) >= 0
        && avcodec_open2(decoder, codec, nullptr) >= 0) {
        const AVCodecParameters* parameters = container->streams[index]->codecpar;
        result = ReadBack { avcodec_get_name(parameters->codec_id), parameters->sample_rate,
                            parameters->ch_layout.nb_channels, parameters->bit_rate, {} };
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                // Relies on planar float output, which FFmpeg's own AAC decoder gives: plane 0
                // then holds the first channel alone.
                const auto* plane = reinterpret_cast<const float*>(frame->extended_data[0]);
                result->samples.insert(result->samples.end(), plane, plane + frame->nb_samples);
            }
        };
        while (av_read_frame(container, packet) >= 0) {
            if (packet->stream_index == index)
                avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            drain();
        }
        // A null packet tells the decoder that the input has ended, so the last drain also gets
        // the frames it still held back.
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    // Also reached with a null decoder, which this call accepts.
    avcodec_free_context(&decoder);
    avformat_close_input(&container);
    return result;
}

} // namespace quillon::test
