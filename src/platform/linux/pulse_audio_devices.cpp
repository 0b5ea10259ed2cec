/*
 * Turns the asynchronous queries of the PulseAudio client library into blocking reads. Each goes
 * through ask(), while the query's callback fills a local of the calling method through the data
 * pointer. The getters for one device look it up through sink(), so two of them in a row may see
 * different states of it. Changes come the other way: listeners added to the context are called
 * under the loop lock and post to the subscriber's executor rather than call the subscriber
 * themselves.
 */
#include "platform/linux/pulse_audio_devices.h"

#include "platform/linux/pulse_audio_output.h"

#include <memory>

namespace quillon {

namespace {

// sink() undoes this with `device - 1`: sink 0 is device 1.
AudioDeviceId deviceOf(uint32_t sinkIndex)
{
    return sinkIndex + 1;
}

uint32_t framesAt(pa_usec_t us, uint32_t rate)
{
    // The product is formed in 64 bits and divided last, and the fraction is cut off: 30'000 us at
    // 44'100 Hz is 1'323 frames, 10 us at 48'000 Hz is 0.
    return static_cast<uint32_t>(us * rate / 1'000'000);
}

// Runs one query to its end; false when there is no connection or no answer in time.
template <typename Start>
bool ask(PulseContext& context, Start start)
{
    // A value from connect() means failure.
    if (context.connect())
        return false;
    PulseContext::Lock lock(context);
    // The callbacks write into locals of the caller, so this relies on the query being over when
    // finish() returns.
    return context.finish(start(context.context()));
}

// Adds the listener to the context; the token takes it out again and frees it.
template <typename Listener>
AudioDevices::Token listen(PulseContext& context, std::unique_ptr<Listener> listener)
{
    {
        PulseContext::Lock lock(context);
        context.addListener(*listener);
    }
    // The token now owns the listener and needs the context to take it out. Removal comes before
    // the delete and under the loop lock, under which listeners are called, so no call can be
    // running on the listener when it is freed.
    return AudioDevices::Token(listener.release(), [&context](void* data) {
        auto* listener = static_cast<Listener*>(data);
        {
            PulseContext::Lock lock(context);
            context.removeListener(*listener);
        }
        delete listener;
    });
}

} // namespace

// Posts when the set of sinks or the server's own settings, such as the default sink, may have
// changed.
class PulseAudioDevices::Watch final : public PulseContext::Listener {
public:
    Watch(Executor& queue, std::function<void()> onChange) : m_queue(queue), m_onChange(std::move(onChange)) {}

    void pulseEvent(pa_subscription_event_type_t event, uint32_t) override
    {
        // The event packs what it is about and what happened into one value, so each part is
        // masked out. A removed sink gives SINK and REMOVE and is posted; a volume change gives
        // SINK and CHANGE and is not.
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER
            || (facility == PA_SUBSCRIPTION_EVENT_SINK && kind != PA_SUBSCRIPTION_EVENT_CHANGE))
            m_queue.post(m_onChange);
    }

    // Without the connection the devices cannot be read, so its loss counts as a change too.
    void pulseLost(const std::string&) override { m_queue.post(m_onChange); }

private:
    Executor& m_queue;
    const std::function<void()> m_onChange;
};

// Tells each change of the server's reachability, once.
class PulseAudioDevices::ServerWatch final : public PulseContext::Listener {
public:
    ServerWatch(Executor& queue, std::function<void(bool)> onChange)
        : m_queue(queue)
        , m_onChange(std::make_shared<const std::function<void(bool)>>(std::move(onChange)))
    {
    }

    // Under the lock, like the listener calls.
    void tell(bool reachable)
    {
        if (reachable == m_reachable)
            return;
        m_reachable = reachable;
        // The post holds its own share of the callback and a copy of the state, so it can still
        // run after the token has freed this watch.
        m_queue.post([onChange = m_onChange, reachable] { (*onChange)(reachable); });
    }

    void pulseEvent(pa_subscription_event_type_t, uint32_t) override {}
    void pulseLost(const std::string&) override { tell(false); }
    void pulseReady() override { tell(true); }

private:
    Executor& m_queue;
    const std::shared_ptr<const std::function<void(bool)>> m_onChange; // shared with the posts
    // Starting as true makes a first tell(true) silent: a subscriber hears nothing until the
    // server is found or becomes unreachable.
    bool m_reachable = true; // guarded by the loop lock
};

PulseAudioDevices::PulseAudioDevices(PulseContext& context)
    : m_context(context)
{
}

std::optional<std::vector<AudioDeviceId>> PulseAudioDevices::deviceList()
{
    std::vector<AudioDeviceId> devices;
    const bool answered = ask(m_context, [&devices](pa_context* context) {
        return pa_context_get_sink_info_list(
            context,
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                // The library calls this once for each sink with eol 0, then once more with eol
                // set and no sink.
                if (eol == 0 && info != nullptr)
                    static_cast<std::vector<AudioDeviceId>*>(data)->push_back(deviceOf(info->index));
            },
            &devices);
    });
    // No answer is kept apart from an empty list, which means a server without sinks.
    if (!answered)
        return std::nullopt;
    return devices;
}

std::optional<PulseAudioDevices::Sink> PulseAudioDevices::sink(AudioDeviceId device)
{
    // Checked first, since 0 - 1 would wrap round to the highest index.
    if (device == 0)
        return std::nullopt;
    std::optional<Sink> found;
    // The result of ask() is not needed: without an answer, as with an unknown index, `found`
    // stays empty.
    ask(m_context, [&found, device](pa_context* context) {
        return pa_context_get_sink_info_by_index(
            context, device - 1,
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                // The strings in `info` last only as long as this call, so they are copied into
                // the Sink.
                if (eol != 0 || info == nullptr)
                    return;
                *static_cast<std::optional<Sink>*>(data) = Sink {
                    info->name,
                    info->description != nullptr ? info->description : "",
                    info->sample_spec.rate,
                    info->configured_latency > 0 ? info->configured_latency : info->latency,
                };
            },
            &found);
    });
    return found;
}

std::optional<bool> PulseAudioDevices::hasOutputStreams(AudioDeviceId device)
{
    // The lookup only tells whether the device is still there.
    if (!sink(device))
        return std::nullopt;
    return true; // a sink is an output
}

std::optional<std::string> PulseAudioDevices::uid(AudioDeviceId device)
{
    const auto found = sink(device);
    if (!found)
        return std::nullopt;
    return found->name;
}

std::optional<std::string> PulseAudioDevices::name(AudioDeviceId device)
{
    const auto found = sink(device);
    // An empty description counts as no name.
    if (!found || found->description.empty())
        return std::nullopt;
    return found->description;
}

std::optional<double> PulseAudioDevices::nominalSampleRate(AudioDeviceId device)
{
    const auto found = sink(device);
    if (!found)
        return std::nullopt;
    return found->rate;
}

std::optional<uint32_t> PulseAudioDevices::latencyFrames(AudioDeviceId device)
{
    const auto found = sink(device);
    if (!found)
        return std::nullopt;
    return framesAt(found->latencyUs, found->rate);
}

std::optional<uint32_t> PulseAudioDevices::safetyOffsetFrames(AudioDeviceId device)
{
    if (!sink(device))
        return std::nullopt;
    return 0;
}

std::optional<uint32_t> PulseAudioDevices::bufferFrames(AudioDeviceId device)
{
    const auto found = sink(device);
    if (!found)
        return std::nullopt;
    const auto targetUs = static_cast<pa_usec_t>(PulseAudioOutput::kTargetBuffer.count());
    // Both are unsigned, so they are compared before subtracting. At 48'000 Hz a sink latency of
    // 10'000 us gives 960 frames here and 480 from latencyFrames(), together the 1'440 of the
    // target; a sink at 50'000 us gives 0 here and 2'400 there.
    return framesAt(targetUs > found->latencyUs ? targetUs - found->latencyUs : 0, found->rate);
}

// Takes two queries, since the server gives its default sink by name and the device id comes from
// the index.
std::optional<AudioDeviceId> PulseAudioDevices::defaultOutputDevice()
{
    std::optional<std::string> sinkName;
    const bool answered = ask(m_context, [&sinkName](pa_context* context) {
        return pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* data) {
                if (info != nullptr && info->default_sink_name != nullptr)
                    *static_cast<std::optional<std::string>*>(data) = info->default_sink_name;
            },
            &sinkName);
    });
    if (!answered)
        return std::nullopt;
    // Stays 0 when the server names no default or no sink has that name any more.
    AudioDeviceId device = 0;
    if (sinkName) {
        ask(m_context, [&device, &sinkName](pa_context* context) {
            return pa_context_get_sink_info_by_name(
                context, sinkName->c_str(),
                [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                    if (eol == 0 && info != nullptr)
                        *static_cast<AudioDeviceId*>(data) = deviceOf(info->index);
                },
                &device);
        });
    }
    return device;
}

AudioDevices::Token PulseAudioDevices::subscribe(Executor& queue, std::function<void()> onChange)
{
    m_context.connect(); // events flow while connected; a failure here is not the subscriber's
    return listen(m_context, std::make_unique<Watch>(queue, std::move(onChange)));
}

AudioDevices::Token PulseAudioDevices::watchServer(Executor& queue, std::function<void(bool reachable)> onChange)
{
    m_context.connect(); // a failure is reported below, as the state it leaves
    auto watch = std::make_unique<ServerWatch>(queue, std::move(onChange));
    // listen() takes the ownership, so a reference is kept to reach the watch; the token keeps it
    // alive.
    ServerWatch& added = *watch;
    Token token = listen(m_context, std::move(watch));
    // Taken only after listen(), which locks for itself. A listener call may have slipped in
    // between; tell() then drops the repeat.
    PulseContext::Lock lock(m_context);
    // The server may have come meanwhile: what counts is the state now, under the lock.
    added.tell(m_context.ready());
    return token;
}

} // namespace quillon
