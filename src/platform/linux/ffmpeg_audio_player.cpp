#include "platform/linux/ffmpeg_audio_player.h"

#include "platform/linux/ffmpeg_media_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace quillon {

namespace {

constexpr int kRate = 48000;
constexpr size_t kBufferSamples = kRate; // one second ahead of the output

// One writer thread, one reader thread, no lock: positions only grow, the distance between them
// is the fill.
class SampleRing {
public:
    explicit SampleRing(size_t capacity) : m_samples(capacity) {}

    size_t push(const float* samples, size_t count)
    {
        const size_t write = m_write.load(std::memory_order_relaxed);
        const size_t read = m_read.load(std::memory_order_acquire);
        const size_t taken = std::min(count, m_samples.size() - (write - read));
        const auto [offset, first] = span(write, taken);
        std::memcpy(m_samples.data() + offset, samples, first * sizeof(float));
        std::memcpy(m_samples.data(), samples + first, (taken - first) * sizeof(float));
        m_write.store(write + taken, std::memory_order_release);
        return taken;
    }

    size_t pop(float* samples, size_t count)
    {
        const size_t read = m_read.load(std::memory_order_relaxed);
        const size_t write = m_write.load(std::memory_order_acquire);
        const size_t taken = std::min(count, write - read);
        const auto [offset, first] = span(read, taken);
        std::memcpy(samples, m_samples.data() + offset, first * sizeof(float));
        std::memcpy(samples + first, m_samples.data(), (taken - first) * sizeof(float));
        m_read.store(read + taken, std::memory_order_release);
        return taken;
    }

private:
    // Where `count` samples from `position` start in the storage, and how many fit before its
    // end (the rest wraps to its start).
    std::pair<size_t, size_t> span(size_t position, size_t count) const
    {
        const size_t offset = position % m_samples.size();
        return { offset, std::min(count, m_samples.size() - offset) };
    }

    std::vector<float> m_samples;
    std::atomic<size_t> m_write { 0 };
    std::atomic<size_t> m_read { 0 };
};

} // namespace

struct FfmpegAudioPlayer::Decoder {
    ~Decoder()
    {
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&container);
    }

    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr; // made for the first frame's format
    int stream = -1;
};

struct FfmpegAudioPlayer::Playback {
    SampleRing ring { kBufferSamples };
    std::atomic<bool> decodedAll { false }; // the decoder has pushed its last sample
    std::atomic<bool> ended { false };      // everything decoded was rendered, or the output died
    std::atomic<bool> stopping { false };
    std::unique_ptr<AudioOutput> output;    // renders from `ring`; goes first

    void render(float* mono, size_t frames)
    {
        // Read before the pop: once the decoder is through, everything it made is in the ring,
        // so a short pop means the end.
        const bool complete = decodedAll.load(std::memory_order_acquire);
        const size_t taken = ring.pop(mono, frames);
        std::fill(mono + taken, mono + frames, 0.0f);
        if (complete && taken < frames)
            ended.store(true, std::memory_order_release);
    }
};

AudioPlayerFactory FfmpegAudioPlayer::factory(AudioOutputFactory makeOutput, Executor& changeQueue)
{
    return [makeOutput = std::move(makeOutput), &changeQueue](const std::filesystem::path& file) -> std::unique_ptr<AudioPlayer> {
        return open(file, makeOutput, changeQueue);
    };
}

std::unique_ptr<FfmpegAudioPlayer> FfmpegAudioPlayer::open(const std::filesystem::path& file,
                                                           AudioOutputFactory makeOutput, Executor& changeQueue)
{
    auto decoder = std::make_unique<Decoder>();
    decoder->container = openMediaFile(file);
    if (decoder->container == nullptr)
        return nullptr;
    const AVCodec* codec = nullptr;
    decoder->stream = av_find_best_stream(decoder->container, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (decoder->stream < 0 || !codec)
        return nullptr;
    decoder->codec = avcodec_alloc_context3(codec);
    decoder->packet = av_packet_alloc();
    decoder->frame = av_frame_alloc();
    if (!decoder->codec || !decoder->packet || !decoder->frame
        || avcodec_parameters_to_context(decoder->codec, decoder->container->streams[decoder->stream]->codecpar) < 0
        || avcodec_open2(decoder->codec, codec, nullptr) < 0)
        return nullptr;
    return std::unique_ptr<FfmpegAudioPlayer>(new FfmpegAudioPlayer(std::move(decoder), std::move(makeOutput), changeQueue));
}

FfmpegAudioPlayer::FfmpegAudioPlayer(std::unique_ptr<Decoder> decoder, AudioOutputFactory makeOutput, Executor& changeQueue)
    : m_decoder(std::move(decoder))
    , m_makeOutput(std::move(makeOutput))
    , m_changeQueue(changeQueue)
{
}

FfmpegAudioPlayer::~FfmpegAudioPlayer()
{
    stop();
}

bool FfmpegAudioPlayer::start(std::function<void()> ended)
{
    if (m_playback || m_stopped)
        return isPlaying();
    auto playback = std::make_shared<Playback>();
    Playback* shared = playback.get(); // the output lives inside it, so it never outlives this
    playback->output = m_makeOutput(
        [shared](float* mono, size_t frames) { shared->render(mono, frames); }, m_changeQueue,
        [weak = std::weak_ptr<Playback>(playback)] {
            // A stream that moved plays on; one that failed is opened again, and when that fails
            // too the playback is over.
            auto live = weak.lock();
            if (live && !live->stopping.load() && !live->output->start(""))
                live->ended.store(true);
        });
    m_playback = playback;
    m_thread = std::thread([this, ended = std::move(ended)] {
        decode();
        awaitEnd(ended);
    });
    if (!playback->output || !playback->output->start("")) {
        stop();
        return false;
    }
    return true;
}

bool FfmpegAudioPlayer::isPlaying() const
{
    return m_playback && !m_stopped && !m_playback->ended.load(std::memory_order_acquire);
}

void FfmpegAudioPlayer::stop()
{
    if (!m_playback || m_stopped)
        return;
    m_stopped = true;
    m_playback->stopping.store(true);
    if (m_playback->output)
        m_playback->output->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FfmpegAudioPlayer::decode()
{
    pthread_setname_np(pthread_self(), "quillon.player");
    Decoder& d = *m_decoder;
    Playback& playback = *m_playback;
    std::vector<float> converted;

    // Hands `count` samples to the output's buffer, waiting while it is full; false on stop.
    const auto deliver = [&](const float* samples, size_t count) {
        while (count > 0) {
            // An output that failed drains nothing more.
            if (playback.stopping.load() || playback.ended.load(std::memory_order_acquire))
                return false;
            const size_t taken = playback.ring.push(samples, count);
            samples += taken;
            count -= taken;
            if (count > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    // Resamples one decoded frame (or, with none, what the resampler still holds) and delivers it.
    const auto convert = [&](AVFrame* frame) {
        if (!d.resampler) {
            if (!frame)
                return true;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(&d.resampler, &mono, AV_SAMPLE_FMT_FLT, kRate, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0
                || swr_init(d.resampler) < 0)
                return false;
        }
        const int inputCount = frame ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(d.resampler, inputCount);
        if (capacity <= 0)
            return true;
        converted.resize(static_cast<size_t>(capacity));
        auto* out = reinterpret_cast<uint8_t*>(converted.data());
        const int made = swr_convert(d.resampler, &out, capacity,
                                     frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inputCount);
        return made <= 0 || deliver(converted.data(), static_cast<size_t>(made));
    };
    // Every frame the decoder has ready.
    const auto drain = [&] {
        while (avcodec_receive_frame(d.codec, d.frame) >= 0) {
            const bool going = convert(d.frame);
            av_frame_unref(d.frame);
            if (!going)
                return false;
        }
        return true;
    };

    bool going = true;
    while (going && av_read_frame(d.container, d.packet) >= 0) {
        if (d.packet->stream_index == d.stream && avcodec_send_packet(d.codec, d.packet) >= 0)
            going = drain();
        av_packet_unref(d.packet);
    }
    if (going) {
        avcodec_send_packet(d.codec, nullptr);
        going = drain() && convert(nullptr);
    }
    playback.decodedAll.store(true, std::memory_order_release);
}

void FfmpegAudioPlayer::awaitEnd(const std::function<void()>& ended)
{
    // The render thread only marks the end; it neither allocates nor calls out.
    Playback& playback = *m_playback;
    while (!playback.ended.load(std::memory_order_acquire)) {
        if (playback.stopping.load())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!playback.stopping.load() && ended)
        ended();
}

} // namespace quillon
