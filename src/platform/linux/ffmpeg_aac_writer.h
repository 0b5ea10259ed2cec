#pragma once

#include "platform/aac_writer.h"

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace quillon {

// AAC through FFmpeg's native "aac" encoder into an MPEG-4 audio file (the "ipod" muxer, which
// writes ".m4a"), fragmented: about every second of audio goes to the disk as a fragment with
// its own index and is synced there. A file cut short by a full disk, a crash or a power cut
// thus plays up to its last whole fragment, and no index grows in memory while recording.
// Samples are gathered into whole encoder frames; the last partial frame is encoded by
// finish(). The file is created with O_EXCL and written through that one descriptor, so two
// writers can never share a path. A file left without a whole fragment (no samples, or a
// failure before the first second reached the disk) holds nothing to play and is removed.
class FfmpegAacWriter final : public AacWriter {
public:
    // How much audio one fragment holds.
    static constexpr int64_t kFragmentMicroseconds = 1'000'000;

    // An AacWriterFactory.
    static std::unique_ptr<AacWriter> create(const std::filesystem::path& path,
                                             const AacFormat& format, std::error_code& error);

    ~FfmpegAacWriter() override;
    FfmpegAacWriter(const FfmpegAacWriter&) = delete;
    FfmpegAacWriter& operator=(const FfmpegAacWriter&) = delete;

    std::error_code append(const float* samples, size_t count) override;
    std::error_code finish() override;

private:
    FfmpegAacWriter() = default;
    std::error_code open(const std::filesystem::path& path, const AacFormat& format);
    // Encodes one frame of `frames` samples per channel from interleaved input; a null input
    // flushes the encoder. Then writes every packet the encoder has ready.
    std::error_code encode(const float* interleaved, int frames);
    // Hands what the muxer wrote to the disk and syncs it there.
    std::error_code commit();
    // Ends the file after `error`: it keeps what was committed and is closed, or goes when that
    // is no audio.
    std::error_code fail(std::error_code error);
    // Closes and removes a file that holds nothing to play.
    void discard();
    void release();

    static int writeToFile(void* opaque, uint8_t* data, int size);
    static int64_t seekInFile(void* opaque, int64_t offset, int whence);

    std::filesystem::path m_path;
    int m_fd = -1;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_container = nullptr;
    AVStream* m_stream = nullptr; // owned by m_container
    AVCodecContext* m_encoder = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_channels = 1;
    int m_frameSize = 0;          // samples per channel in one encoder frame
    std::vector<float> m_pending; // interleaved samples of the frame being gathered
    int64_t m_nextPts = 0;        // in samples
    bool m_written = false;       // bytes went to the file since the last commit
    int64_t m_committed = 0;      // the file's size after the last commit: whole fragments
    int64_t m_header = 0;         // what the muxer wrote before any audio
    bool m_open = false;          // being written: neither finished nor failed
    std::error_code m_result;     // of finish(), or the failure that ended the file
};

} // namespace quillon
