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
        if (writer->m_fd >= 0)
            writer->discard();
        else
            writer->release();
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

    m_path = path;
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
    // Fragments instead of one index at the end. The header waits for the first fragment
    // (delay_moov) because only then does the muxer know the priming its edit list must skip;
    // with the header written up front the priming would count as audio.
    av_opt_set(m_container->priv_data, "movflags", "delay_moov+default_base_moof", 0);
    av_opt_set_int(m_container->priv_data, "frag_duration", kFragmentMicroseconds, 0);
    if (int result = avformat_write_header(m_container, nullptr); result < 0)
        return errorFrom(result);
    // Whatever comes after the header is a fragment of audio, or the trailer.
    if (std::error_code error = commit())
        return error;
    m_header = m_committed;
    m_open = true;
    return {};
}

FfmpegAacWriter::~FfmpegAacWriter()
{
    finish();
    release();
}

std::error_code FfmpegAacWriter::append(const float* samples, size_t count)
{
    if (!m_open)
        return m_result ? m_result : std::make_error_code(std::errc::bad_file_descriptor);
    const size_t frameLength = static_cast<size_t>(m_frameSize) * m_channels;
    while (count > 0) {
        const size_t take = std::min(count, frameLength - m_pending.size());
        m_pending.insert(m_pending.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (m_pending.size() == frameLength) {
            const std::error_code error = encode(m_pending.data(), m_frameSize);
            m_pending.clear();
            if (error)
                return fail(error);
        }
    }
    return {};
}

std::error_code FfmpegAacWriter::finish()
{
    if (!m_open)
        return m_result;
    if (m_nextPts == 0 && m_pending.empty()) {
        discard();
        return m_result;
    }
    std::error_code error;
    if (!m_pending.empty())
        error = encode(m_pending.data(), static_cast<int>(m_pending.size() / m_channels));
    m_pending.clear();
    if (!error)
        error = encode(nullptr, 0);
    if (!error) {
        if (int result = av_write_trailer(m_container); result < 0)
            error = errorFrom(result);
    }
    if (!error)
        error = commit();
    if (error)
        return fail(error);
    m_open = false;
    if (::close(m_fd) != 0)
        m_result = { errno, std::generic_category() };
    m_fd = -1;
    release();
    return m_result;
}

std::error_code FfmpegAacWriter::encode(const float* interleaved, int frames)
{
    int result = 0;
    if (interleaved) {
        if ((result = av_frame_make_writable(m_frame)) < 0)
            return errorFrom(result);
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
        return errorFrom(result);
    while ((result = avcodec_receive_packet(m_encoder, m_packet)) >= 0) {
        av_packet_rescale_ts(m_packet, m_encoder->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        // Takes the packet's data and leaves it blank for the next one.
        if ((result = av_interleaved_write_frame(m_container, m_packet)) < 0)
            return errorFrom(result);
        if (std::error_code error = commit())
            return error;
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? std::error_code() : errorFrom(result);
}

std::error_code FfmpegAacWriter::commit()
{
    // The muxer writes a fragment in one go, so once its bytes are out the file ends on a whole
    // fragment. Most packets only join the fragment being gathered and write nothing.
    avio_flush(m_io);
    if (m_io->error < 0)
        return errorFrom(m_io->error);
    if (!m_written)
        return {};
    // A power cut keeps only what was synced. What cannot be synced (not a disk file) is taken
    // as written.
    if (::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return { errno, std::generic_category() };
    struct stat status {};
    if (::fstat(m_fd, &status) != 0)
        return { errno, std::generic_category() };
    m_written = false;
    m_committed = static_cast<int64_t>(status.st_size);
    return {};
}

std::error_code FfmpegAacWriter::fail(std::error_code error)
{
    m_result = error;
    if (m_committed <= m_header) {
        discard();
        return error;
    }
    // Bytes after the last whole fragment (a fragment cut off by the full disk) would only
    // confuse players; once they are gone, the file ends where it plays.
    if (::ftruncate(m_fd, static_cast<off_t>(m_committed)) == 0)
        ::fdatasync(m_fd);
    m_open = false;
    release();
    return error;
}

void FfmpegAacWriter::discard()
{
    m_open = false;
    release();
    ::unlink(m_path.c_str());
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
    auto* writer = static_cast<FfmpegAacWriter*>(opaque);
    const int fd = writer->m_fd;
    writer->m_written = true;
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
