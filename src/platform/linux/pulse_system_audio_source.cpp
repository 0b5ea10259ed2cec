#include "platform/linux/pulse_system_audio_source.h"

#include "platform/linux/pulse_stream.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace quillon {

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr size_t kFrameBytes = sizeof(float) * kChannels;
constexpr pa_sample_spec kSpec { PA_SAMPLE_FLOAT32NE, kRate, kChannels };
constexpr uint32_t kFragmentFrames = 480; // the server hands each input over every 10 ms
constexpr size_t kStallFrames = 2400;     // 50 ms behind the leader: the input counts as stalled
constexpr size_t kInputFrames = 9600;     // 200 ms kept per input
constexpr size_t kBlockFrames = 4800;     // 100 ms per delivered block at most
constexpr pa_usec_t kTickUs = 10'000;
constexpr pa_usec_t kIdleAfterUs = 50'000; // no block for this long: emit silence on the timer

// Interleaved stereo frames of one input, oldest first. A push that does not fit drops the
// oldest frames.
class FrameFifo {
public:
    FrameFifo() : m_samples(kInputFrames * kChannels) {}

    size_t frames() const { return m_frames; }

    // `samples` null: that many frames of silence (a hole in the stream).
    void push(const float* samples, size_t frames)
    {
        if (frames > kInputFrames) {
            if (samples != nullptr)
                samples += (frames - kInputFrames) * kChannels;
            frames = kInputFrames;
        }
        const size_t overflow = m_frames + frames > kInputFrames ? m_frames + frames - kInputFrames : 0;
        m_head = (m_head + overflow) % kInputFrames;
        m_frames -= overflow;
        size_t tail = (m_head + m_frames) % kInputFrames;
        for (size_t left = frames; left > 0;) {
            const size_t run = std::min(left, kInputFrames - tail);
            float* to = m_samples.data() + tail * kChannels;
            if (samples != nullptr) {
                std::memcpy(to, samples, run * kFrameBytes);
                samples += run * kChannels;
            } else {
                std::fill(to, to + run * kChannels, 0.0f);
            }
            left -= run;
            tail = (tail + run) % kInputFrames;
        }
        m_frames += frames;
    }

    // Adds the oldest min(frames, frames()) frames into `out` and drops them.
    void mixInto(float* out, size_t frames)
    {
        frames = std::min(frames, m_frames);
        for (size_t left = frames; left > 0;) {
            const size_t run = std::min(left, kInputFrames - m_head);
            const float* from = m_samples.data() + m_head * kChannels;
            for (size_t i = 0; i < run * kChannels; ++i)
                out[i] += from[i];
            out += run * kChannels;
            left -= run;
            m_head = (m_head + run) % kInputFrames;
        }
        m_frames -= frames;
    }

private:
    std::vector<float> m_samples;
    size_t m_head = 0; // frame slot of the oldest frame
    size_t m_frames = 0;
};

} // namespace

// Everything but construction runs under the loop lock: its pulse callbacks on the pulse thread,
// run() on the delivery queue, stop() on the owner's thread.
class PulseSystemAudioSource::Capture final : public PulseContext::Listener,
                                              public std::enable_shared_from_this<Capture> {
public:
    Capture(PulseContext& context, Executor& queue, Handlers handlers)
        : m_context(context)
        , m_queue(queue)
        , m_handlers(std::make_shared<const Handlers>(std::move(handlers)))
    {
    }

    void startLater(Completion done)
    {
        m_queue.post([self = shared_from_this(), done = std::move(done)] { self->run(done); });
    }

    void stop()
    {
        PulseContext::Lock lock(m_context);
        m_stopped = true;
        shutdown();
    }

    void pulseEvent(pa_subscription_event_type_t event, uint32_t index) override
    {
        if (!m_running)
            return;
        const auto kind = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        switch (event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
        case PA_SUBSCRIPTION_EVENT_SERVER:
            requestServerInfo();
            break;
        case PA_SUBSCRIPTION_EVENT_SINK:
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE && index == m_sinkIndex)
                forgetSink();
            if (kind != PA_SUBSCRIPTION_EVENT_CHANGE)
                requestServerInfo(); // the default sink may have come or gone with it
            break;
        case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
                dropInput(index);
            else
                requestInput(index);
            break;
        default:
            break;
        }
    }

    void pulseLost(const std::string& reason) override
    {
        if (!m_running)
            return;
        shutdown();
        m_queue.post([handlers = m_handlers, reason] {
            if (handlers->onStopped)
                handlers->onStopped(reason);
        });
    }

private:
    struct Input {
        std::unique_ptr<PulseStream> stream;
        FrameFifo fifo;
        Capture* owner = nullptr;
        bool wasReady = false;
    };

    // On the delivery queue.
    void run(const Completion& done)
    {
        std::optional<std::string> error = m_context.connect();
        {
            PulseContext::Lock lock(m_context);
            if (m_stopped)
                return; // stopped before it started: nobody waits for it any more
            if (!error && !m_context.ready())
                error = m_context.lastError();
            if (!error) {
                m_running = true;
                m_context.addListener(*this);
                m_lastBlockUs = pa_rtclock_now();
                m_ticker = pa_context_rttime_new(m_context.context(), m_lastBlockUs + kTickUs,
                                                 tickCallback, this);
                requestServerInfo();
            }
        }
        done(error);
    }

    void shutdown()
    {
        if (!m_running)
            return;
        m_running = false;
        m_context.removeListener(*this);
        for (pa_operation* operation : m_operations) {
            if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
                pa_operation_cancel(operation); // its callback would point at us
            pa_operation_unref(operation);
        }
        m_operations.clear();
        if (m_ticker != nullptr)
            m_context.api()->time_free(m_ticker);
        m_ticker = nullptr;
        forgetSink();
    }

    void track(pa_operation* operation)
    {
        if (operation == nullptr)
            return;
        std::erase_if(m_operations, [](pa_operation* done) {
            if (pa_operation_get_state(done) == PA_OPERATION_RUNNING)
                return false;
            pa_operation_unref(done);
            return true;
        });
        m_operations.push_back(operation);
    }

    void requestServerInfo()
    {
        track(pa_context_get_server_info(
            m_context.context(),
            [](pa_context*, const pa_server_info* info, void* self) {
                if (info != nullptr)
                    static_cast<Capture*>(self)->takeDefaultSink(info->default_sink_name);
            },
            this));
    }

    void requestInput(uint32_t index)
    {
        track(pa_context_get_sink_input_info(m_context.context(), index, inputCallback, this));
    }

    static void inputCallback(pa_context*, const pa_sink_input_info* info, int eol, void* self)
    {
        if (eol == 0 && info != nullptr)
            static_cast<Capture*>(self)->takeInput(*info);
    }

    void takeDefaultSink(const char* name)
    {
        const std::string wanted = name != nullptr ? name : "";
        if (wanted == m_sinkName && m_sinkIndex != PA_INVALID_INDEX)
            return;
        forgetSink();
        m_sinkName = wanted;
        if (wanted.empty())
            return;
        track(pa_context_get_sink_info_by_name(
            m_context.context(), wanted.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* self) {
                if (eol == 0 && info != nullptr)
                    static_cast<Capture*>(self)->takeSink(*info);
            },
            this));
    }

    void takeSink(const pa_sink_info& info)
    {
        // Answers come in request order: one for a sink that is no longer the default, or a
        // second answer for the same sink, changes nothing.
        if (m_sinkName != info.name || m_sinkIndex != PA_INVALID_INDEX)
            return;
        m_sinkIndex = info.index;
        m_monitorName = info.monitor_source_name != nullptr ? info.monitor_source_name : "";
        track(pa_context_get_sink_input_info_list(m_context.context(), inputCallback, this));
    }

    void takeInput(const pa_sink_input_info& info)
    {
        if (m_sinkIndex == PA_INVALID_INDEX)
            return;
        if (info.sink == m_sinkIndex && !PulseContext::isOwnStream(info.proplist))
            openInput(info.index);
        else
            dropInput(info.index); // moved away from the default sink
    }

    void forgetSink()
    {
        m_inputs.clear();
        m_sinkName.clear();
        m_sinkIndex = PA_INVALID_INDEX;
        m_monitorName.clear();
    }

    void openInput(uint32_t index)
    {
        if (m_inputs.contains(index) || m_monitorName.empty())
            return;
        auto input = std::make_unique<Input>();
        input->owner = this;
        input->stream = std::make_unique<PulseStream>(m_context, "Quillon system audio", kSpec);
        pa_stream* stream = input->stream->get();
        if (stream == nullptr || pa_stream_set_monitor_stream(stream, index) < 0)
            return;
        input->stream->setStateHandler([this, index](pa_stream_state_t state) { inputState(index, state); });
        pa_stream_set_read_callback(stream, readCallback, input.get());
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = kFragmentFrames * kFrameBytes;
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
        if (pa_stream_connect_record(stream, m_monitorName.c_str(), &attr, flags) < 0)
            return;
        m_inputs.emplace(index, std::move(input));
    }

    void dropInput(uint32_t index)
    {
        if (m_inputs.erase(index) > 0)
            pump(); // the others no longer wait for it
    }

    void inputState(uint32_t index, pa_stream_state_t state)
    {
        const auto found = m_inputs.find(index);
        if (found == m_inputs.end())
            return;
        if (state == PA_STREAM_READY)
            found->second->wasReady = true;
        if (PA_STREAM_IS_GOOD(state))
            return;
        // The server ends a monitor stream when its input moves or goes; ask where the input
        // is now. A stream that never ran is not tried again.
        const bool askAgain = found->second->wasReady && m_context.ready();
        dropInput(index);
        if (askAgain)
            requestInput(index);
    }

    static void readCallback(pa_stream* stream, size_t, void* data)
    {
        auto* input = static_cast<Input*>(data);
        const void* bytes = nullptr;
        size_t size = 0;
        while (pa_stream_peek(stream, &bytes, &size) == 0 && size > 0) {
            input->fifo.push(static_cast<const float*>(bytes), size / kFrameBytes);
            pa_stream_drop(stream);
        }
        input->owner->pump();
    }

    // Mixes what every running input has delivered; an input too far behind is not waited for.
    void pump()
    {
        if (m_inputs.empty())
            return;
        size_t least = std::numeric_limits<size_t>::max();
        size_t most = 0;
        for (const auto& [index, input] : m_inputs) {
            least = std::min(least, input->fifo.frames());
            most = std::max(most, input->fifo.frames());
        }
        const size_t frames = std::max(least, most > kStallFrames ? most - kStallFrames : 0);
        if (frames == 0)
            return;
        emit(frames);
        m_lastBlockUs = pa_rtclock_now();
        m_idle = false;
    }

    static void tickCallback(pa_mainloop_api*, pa_time_event* event, const timeval*, void* data)
    {
        auto* self = static_cast<Capture*>(data);
        self->tick();
        pa_context_rttime_restart(self->m_context.context(), event, pa_rtclock_now() + kTickUs);
    }

    // Silence at the real-time rate while nothing arrives.
    void tick()
    {
        const pa_usec_t now = pa_rtclock_now();
        if (!m_idle) {
            if (now - m_lastBlockUs < kIdleAfterUs)
                return;
            m_idle = true;
            m_silenceFromUs = m_lastBlockUs;
            m_silenceFrames = 0;
        }
        const uint64_t due = (now - m_silenceFromUs) * kRate / 1'000'000;
        uint64_t frames = due - m_silenceFrames;
        if (frames > kBlockFrames) { // the loop was held up: start counting afresh
            frames = kBlockFrames;
            m_silenceFromUs = now;
            m_silenceFrames = 0;
        } else {
            m_silenceFrames = due;
        }
        emit(frames);
    }

    void emit(size_t frames)
    {
        while (frames > 0) {
            const size_t count = std::min(frames, kBlockFrames);
            std::vector<float> block(count * kChannels, 0.0f);
            for (auto& [index, input] : m_inputs)
                input->fifo.mixInto(block.data(), count);
            m_queue.post([handlers = m_handlers, block = std::move(block)] {
                if (!handlers->onAudio)
                    return;
                const CapturedAudio::Buffer buffer { kChannels, block.data(), block.size() };
                handlers->onAudio(CapturedAudio { block.size() / kChannels, { &buffer, 1 } });
            });
            frames -= count;
        }
    }

    PulseContext& m_context;
    Executor& m_queue;
    const std::shared_ptr<const Handlers> m_handlers; // shared with the posted deliveries
    // Guarded by the loop lock:
    bool m_stopped = false;
    bool m_running = false;
    std::string m_sinkName;                   // the default sink followed
    uint32_t m_sinkIndex = PA_INVALID_INDEX;  // its index, once looked up
    std::string m_monitorName;
    std::map<uint32_t, std::unique_ptr<Input>> m_inputs; // by sink input index
    std::vector<pa_operation*> m_operations;  // queries whose callbacks point at us
    pa_time_event* m_ticker = nullptr;
    pa_usec_t m_lastBlockUs = 0;              // when inputs last gave a block
    bool m_idle = false;                      // emitting silence on the timer
    pa_usec_t m_silenceFromUs = 0;
    uint64_t m_silenceFrames = 0;             // silence emitted since m_silenceFromUs
};

SystemAudioSourceFactory PulseSystemAudioSource::factory(PulseContext& context)
{
    return [&context](Executor& queue, Handlers handlers) -> std::unique_ptr<SystemAudioSource> {
        return std::make_unique<PulseSystemAudioSource>(context, queue, std::move(handlers));
    };
}

PulseSystemAudioSource::PulseSystemAudioSource(PulseContext& context, Executor& queue, Handlers handlers)
    : m_capture(std::make_shared<Capture>(context, queue, std::move(handlers)))
{
}

PulseSystemAudioSource::~PulseSystemAudioSource()
{
    stop();
}

void PulseSystemAudioSource::start(Completion done)
{
    m_capture->startLater(std::move(done));
}

void PulseSystemAudioSource::stop()
{
    m_capture->stop();
}

} // namespace quillon
