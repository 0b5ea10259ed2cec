#include "platform/linux/pulse_system_audio_source.h"

#include "platform/diagnostics.h"
#include "platform/linux/pulse_input_mixer.h"
#include "platform/linux/pulse_stream.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace quillon {

namespace {

constexpr pa_sample_spec kFormat { PA_SAMPLE_FLOAT32NE, PulseInputMixer::kRate, PulseInputMixer::kChannels };
constexpr uint32_t kFragmentFrames = 480; // the server hands each input over every 10 ms
constexpr pa_usec_t kTickUs = 10'000;

} // namespace

// Its state is touched only under the loop lock: by its pulse callbacks on the pulse thread, by
// run() on the delivery queue and by stop() on the owner's thread.
class PulseSystemAudioSource::Capture final : public PulseContext::Listener,
                                              public std::enable_shared_from_this<Capture> {
public:
    Capture(PulseContext& context, Executor& queue, Handlers handlers)
        : m_context(context)
        , m_queue(queue)
        , m_handlers(std::make_shared<const Handlers>(std::move(handlers)))
        , m_mixer([this](std::vector<float> block) { deliver(std::move(block)); }, [] { return pa_rtclock_now(); })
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
            if (kind == PA_SUBSCRIPTION_EVENT_CHANGE)
                readInputs(); // an input may have moved on or off it without a word of its own
            else
                requestServerInfo(); // the default sink may have come or gone with it
            break;
        case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                dropInput(index);
                m_refused.erase(index);
            } else {
                readInputs();
            }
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
        Capture* owner = nullptr;
        uint32_t index = PA_INVALID_INDEX;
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
                m_mixer.reset();
                m_ticker = pa_context_rttime_new(m_context.context(), pa_rtclock_now() + kTickUs,
                                                 tickCallback, this);
                requestServerInfo();
            }
        }
        if (done)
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
        m_reading = m_readAgain = false;
        m_listed.clear();
        if (m_ticker != nullptr)
            m_context.api()->time_free(m_ticker);
        m_ticker = nullptr;
        forgetSink();
    }

    // False when the operation could not be started.
    bool track(pa_operation* operation)
    {
        if (operation == nullptr)
            return false;
        std::erase_if(m_operations, [](pa_operation* done) {
            if (pa_operation_get_state(done) == PA_OPERATION_RUNNING)
                return false;
            pa_operation_unref(done);
            return true;
        });
        m_operations.push_back(operation);
        return true;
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

    // Reads the sink inputs of the default sink anew. A server need not end a monitor stream when
    // its input moves, nor tell of the move with an event of the input (pipewire-pulse does
    // neither): the list read on any change of a sink or an input is what counts. At most one
    // read is under way; events meanwhile ask for one more after it, so a flood of events costs
    // two reads.
    void readInputs()
    {
        if (m_sinkIndex == PA_INVALID_INDEX)
            return; // takeSink reads them once the default sink is known
        if (m_reading) {
            m_readAgain = true;
            return;
        }
        m_reading = track(pa_context_get_sink_input_info_list(
            m_context.context(),
            [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
                static_cast<Capture*>(self)->inputListed(info, eol);
            },
            this));
    }

    // One entry of the list (eol 0), or its end (eol 1; below 0 when the read failed). A list
    // arrives in one piece, so nothing else runs between its entries.
    void inputListed(const pa_sink_input_info* info, int eol)
    {
        if (eol == 0) {
            if (info != nullptr && info->sink == m_sinkIndex && !PulseContext::isOwnStream(info->proplist))
                m_listed.push_back(info->index);
            return;
        }
        m_reading = false;
        const std::vector<uint32_t> listed = std::exchange(m_listed, {});
        if (eol > 0 && m_sinkIndex != PA_INVALID_INDEX)
            takeInputs(listed);
        if (std::exchange(m_readAgain, false))
            readInputs();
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
        readInputs();
    }

    // `listed`: the inputs of the default sink that are not ours. The monitors of all others
    // end: their inputs went, or moved away from the default sink. An input whose monitor did
    // not start is tried again only once it has been away, lest a monitor that the server
    // refuses be asked for on every change.
    void takeInputs(const std::vector<uint32_t>& listed)
    {
        const auto isListed = [&](uint32_t index) { return std::find(listed.begin(), listed.end(), index) != listed.end(); };
        std::vector<uint32_t> gone;
        for (const auto& [index, input] : m_inputs)
            if (!isListed(index))
                gone.push_back(index);
        for (uint32_t index : gone)
            dropInput(index);
        std::erase_if(m_refused, [&](uint32_t index) { return !isListed(index); });
        for (uint32_t index : listed)
            if (!m_refused.contains(index))
                openInput(index);
    }

    void forgetSink()
    {
        m_inputs.clear();
        m_mixer.reset();
        m_sinkName.clear();
        m_sinkIndex = PA_INVALID_INDEX;
        m_monitorName.clear();
        m_refused.clear();
    }

    void openInput(uint32_t index)
    {
        if (m_inputs.contains(index) || m_monitorName.empty())
            return;
        auto input = std::make_unique<Input>();
        input->owner = this;
        input->index = index;
        input->stream = std::make_unique<PulseStream>(m_context, "Quillon system audio", kFormat);
        pa_stream* stream = input->stream->get();
        if (stream == nullptr || pa_stream_set_monitor_stream(stream, index) < 0) {
            notStarted(index);
            return;
        }
        input->stream->setStateHandler([this, index](pa_stream_state_t state) { inputState(index, state); });
        pa_stream_set_read_callback(stream, readCallback, input.get());
        if (!input->stream->connectRecord(m_monitorName.c_str(), kFragmentFrames,
                                          static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND))) {
            notStarted(index);
            return;
        }
        m_inputs.emplace(index, std::move(input));
        m_mixer.add(index);
    }

    void dropInput(uint32_t index)
    {
        m_inputs.erase(index);
        m_mixer.remove(index);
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
        // A server may end a monitor stream when its input moves or goes; read where the inputs
        // are now.
        const bool wasReady = found->second->wasReady;
        if (!wasReady)
            notStarted(index);
        dropInput(index);
        if (wasReady && m_context.ready())
            readInputs();
    }

    // That input is not heard: worth knowing when a program's sound is missing.
    void notStarted(uint32_t index)
    {
        diag("system audio: the capture of sink input %u did not start: %s", index, m_context.lastError().c_str());
        m_refused.insert(index);
    }

    static void readCallback(pa_stream* stream, size_t, void* data)
    {
        auto* input = static_cast<Input*>(data);
        PulseStream::readFloats(stream, [input](const float* samples, size_t count) {
            input->owner->m_mixer.push(input->index, samples, count / PulseInputMixer::kChannels);
        });
    }

    static void tickCallback(pa_mainloop_api*, pa_time_event* event, const timeval*, void* data)
    {
        auto* self = static_cast<Capture*>(data);
        self->m_mixer.tick();
        pa_context_rttime_restart(self->m_context.context(), event, pa_rtclock_now() + kTickUs);
    }

    void deliver(std::vector<float> block)
    {
        m_queue.post([handlers = m_handlers, block = std::move(block)] {
            if (!handlers->onAudio)
                return;
            const CapturedAudio::Buffer buffer { PulseInputMixer::kChannels, block.data(), block.size() };
            handlers->onAudio(CapturedAudio { block.size() / PulseInputMixer::kChannels, { &buffer, 1 } });
        });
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
    PulseInputMixer m_mixer;                  // keyed by the same indexes
    std::vector<pa_operation*> m_operations;  // queries whose callbacks point at us
    bool m_reading = false;                   // a read of the sink inputs is under way
    bool m_readAgain = false;                 // and another is wanted after it
    std::vector<uint32_t> m_listed;           // of the read under way, so far
    std::set<uint32_t> m_refused;             // inputs of the default sink whose monitor did not start
    pa_time_event* m_ticker = nullptr;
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
