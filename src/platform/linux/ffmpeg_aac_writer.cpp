#include "platform/linux/ffmpeg_aac_writer.h"

#include "platform/linux/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillon {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

std::error_code errorFrom(int averror)
{
    // FFmpeg passes errno values through as their negatives; its own codes are large tags.
    if (averror < 0 && averror > -4096)
        return { -averror, std::generic_category() };
    return std::make_error_code(std::errc::io_error);
}

} // namespace

std::unique_ptr<AacWriter> FfmpegAacWriter::create(const std::filesystem::path& path,
                                                   const AacFormat& format, std::error_code& error)
{
    std::unique_ptr<FfmpegAacWriter> writer(new FfmpegAacWriter);
    error = writer->open(path, format);
    if (error) {
        // Remove what this attempt created; an existing file (file_exists) was never touched.
        const bool created = writer->m_fd >= 0;
        writer->release();
        if (created)
            ::unlink(path.c_str());
        return nullptr;
    }
    return writer;
}

std::error_code FfmpegAacWriter::open(const std::filesystem::path& path, const AacFormat& format)
{
    quietFfmpegLog();
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec || format.channels < 1 || format.sampleRate < 1)
        return std::make_error_code(std::errc::not_supported);
    if (avformat_alloc_output_context2(&m_container, nullptr, "ipod", nullptr) < 0 || !m_container)
        return std::make_error_code(std::errc::not_enough_memory);

    m_encoder = avcodec_alloc_context3(codec);
    if (!m_encoder)
        return std::make_error_code(std::errc::not_enough_memory);
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->sample_rate = format.sampleRate;
    av_channel_layout_default(&m_encoder->ch_layout, format.channels);
    m_encoder->bit_rate = format.bitRate;
    m_encoder->time_base = AVRational { 1, format.sampleRate };
    if (m_container->oformat->flags & AVFMT_GLOBALHEADER)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int result = avcodec_open2(m_encoder, codec, nullptr); result < 0)
        return errorFrom(result);
    m_channels = format.channels;
    m_frameSize = m_encoder->frame_size;
    m_pending.reserve(static_cast<size_t>(m_frameSize) * m_channels);

    m_stream = avformat_new_stream(m_container, nullptr);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_stream || !m_frame || !m_packet)
        return std::make_error_code(std::errc::not_enough_memory);
    if (int result = avcodec_parameters_from_context(m_stream->codecpar, m_encoder); result < 0)
        return errorFrom(result);
    m_stream->time_base = m_encoder->time_base;

    m_frame->format = AV_SAMPLE_FMT_FLTP;
    m_frame->sample_rate = format.sampleRate;
    m_frame->nb_samples = m_frameSize;
    if (int result = av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout); result < 0)
        return errorFrom(result);
    if (int result = av_frame_get_buffer(m_frame, 0); result < 0)
        return errorFrom(result);

    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return { errno, std::generic_category() };
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return std::make_error_code(std::errc::not_enough_memory);
    m_io = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &writeToFile, &seekInFile);
    if (!m_io) {
        av_free(buffer);
        return std::make_error_code(std::errc::not_enough_memory);
    }
    m_container->pb = m_io;
    m_container->url = av_strdup(path.c_str());
    // The edit list that hides the encoder's priming is stated in the movie time scale; at the
    // default of 1000 the length read back is rounded to whole milliseconds. At the sample rate
    // it is exact.
    av_opt_set_int(m_container->priv_data, "movie_timescale", format.sampleRate, 0);
    if (int result = avformat_write_header(m_container, nullptr); result < 0)
        return errorFrom(result);
    m_open = true;
    return {};
}

FfmpegAacWriter::~FfmpegAacWriter()
{
    finish();
    release();
}

bool FfmpegAacWriter::append(const float* samples, size_t count)
{
    if (!m_open)
        return false;
    bool ok = true;
    const size_t frameLength = static_cast<size_t>(m_frameSize) * m_channels;
    while (count > 0) {
        const size_t take = std::min(count, frameLength - m_pending.size());
        m_pending.insert(m_pending.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (m_pending.size() == frameLength) {
            ok = encode(m_pending.data(), m_frameSize) && ok;
            m_pending.clear();
        }
    }
    return ok;
}

bool FfmpegAacWriter::finish()
{
    if (!m_open)
        return m_finishResult;
    m_open = false;
    bool ok = true;
    if (!m_pending.empty())
        ok = encode(m_pending.data(), static_cast<int>(m_pending.size() / m_channels));
    m_pending.clear();
    ok = encode(nullptr, 0) && ok;
    ok = av_write_trailer(m_container) >= 0 && ok;
    avio_flush(m_io);
    ok = m_io->error >= 0 && ok;
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    release();
    m_finishResult = ok;
    return ok;
}

bool FfmpegAacWriter::encode(const float* interleaved, int frames)
{
    int result = 0;
    if (interleaved) {
        if ((result = av_frame_make_writable(m_frame)) < 0)
            return false;
        m_frame->nb_samples = frames;
        for (int channel = 0; channel < m_channels; ++channel) {
            auto* plane = reinterpret_cast<float*>(m_frame->extended_data[channel]);
            for (int i = 0; i < frames; ++i)
                plane[i] = interleaved[static_cast<size_t>(i) * m_channels + channel];
        }
        m_frame->pts = m_nextPts;
        m_nextPts += frames;
        result = avcodec_send_frame(m_encoder, m_frame);
    } else {
        result = avcodec_send_frame(m_encoder, nullptr);
    }
    if (result < 0)
        return false;
    while ((result = avcodec_receive_packet(m_encoder, m_packet)) >= 0) {
        av_packet_rescale_ts(m_packet, m_encoder->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        // Takes the packet's data and leaves it blank for the next one.
        if (av_interleaved_write_frame(m_container, m_packet) < 0)
            return false;
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

void FfmpegAacWriter::release()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_encoder);
    if (m_container) {
        m_container->pb = nullptr;
        avformat_free_context(m_container);
        m_container = nullptr;
        m_stream = nullptr;
    }
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int FfmpegAacWriter::writeToFile(void* opaque, uint8_t* data, int size)
{
    const int fd = static_cast<FfmpegAacWriter*>(opaque)->m_fd;
    int written = 0;
    while (written < size) {
        const ssize_t result = ::write(fd, data + written, static_cast<size_t>(size - written));
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        written += static_cast<int>(result);
    }
    return written;
}

int64_t FfmpegAacWriter::seekInFile(void* opaque, int64_t offset, int whence)
{
    const int fd = static_cast<FfmpegAacWriter*>(opaque)->m_fd;
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? static_cast<int64_t>(status.st_size) : AVERROR(errno);
    }
    const off_t result = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return result < 0 ? AVERROR(errno) : static_cast<int64_t>(result);
}

} // namespace quillon
