/*
 * Checks that the PulseAudio server of the test environment offers the sink the streams rely on:
 * the default one, at 48 kHz stereo. PulseConnection wraps a context on a main loop that moves
 * only while a call waits, so the callbacks run on the test's own thread and need no locks. Each
 * query is started on the context, driven to its end by finish(), and leaves its result in a local
 * variable passed as user data.
 */
#include "support/loop_wait.h"
#include "support/test_services.h"

#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using quillon::test::runLoopUntil;
using quillon::test::serviceEnv;

// A context on a plain pa_mainloop, driven by the test's own thread.
class PulseConnection {
public:
    // The context takes its API from the loop, so m_loop must stay declared before m_context;
    // destruction then releases the context first.
    PulseConnection()
        : m_loop(pa_mainloop_new(), pa_mainloop_free)
        , m_context(pa_context_new(pa_mainloop_get_api(m_loop.get()), "quillon-test"), pa_context_unref)
    {
    }

    ~PulseConnection() { pa_context_disconnect(m_context.get()); }

    // Connects to the default server (PULSE_SERVER from the environment).
    bool connect()
    {
        // Without autospawn a missing server is an error, not a reason for libpulse to start one.
        if (pa_context_connect(m_context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        // The wait ends on success and on failure alike, so the state is asked once more to tell
        // them apart.
        return runUntil([this] {
            const pa_context_state_t state = pa_context_get_state(m_context.get());
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(m_context.get()) == PA_CONTEXT_READY;
    }

    // Runs `operation` to completion within the wait limit.
    bool finish(pa_operation* operation)
    {
        // libpulse returns null when it could not issue the request.
        if (operation == nullptr)
            return false;
        // A cancelled operation has stopped running too, so true does not promise that a callback
        // delivered anything.
        const bool done = runUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        pa_operation_unref(operation);
        return done;
    }

    pa_context* context() const { return m_context.get(); }

private:
    template <typename Done>
    bool runUntil(Done done)
    {
        pa_mainloop* loop = m_loop.get();
        return runLoopUntil(
            [loop](int maxWaitMs) {
                // The timeout is in microseconds: 20 ms become 20000.
                return pa_mainloop_prepare(loop, maxWaitMs * 1000) >= 0 && pa_mainloop_poll(loop) >= 0
                    && pa_mainloop_dispatch(loop) >= 0;
            },
            done);
    }

    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> m_loop;
    std::unique_ptr<pa_context, decltype(&pa_context_unref)> m_context;
};

struct SinkFound {
    bool seen = false;
    uint32_t rate = 0;
    uint8_t channels = 0;
};

} // namespace

TEST(PulseService, TestSinkIsTheDefaultSinkAt48kHz)
{
    QUILLON_REQUIRE_SERVICE("QUILLON_TEST_PULSE", "PulseAudio");
    const std::string sink = serviceEnv("QUILLON_TEST_SINK");
    ASSERT_FALSE(sink.empty());

    PulseConnection pulse;
    ASSERT_TRUE(pulse.connect()) << pa_strerror(pa_context_errno(pulse.context()));

    SinkFound found;
    ASSERT_TRUE(pulse.finish(pa_context_get_sink_info_by_name(
        pulse.context(), sink.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* found = static_cast<SinkFound*>(data);
            // The list callback comes once more after the sink, with eol set and no info.
            if (eol == 0 && info != nullptr) {
                found->seen = true;
                found->rate = info->sample_spec.rate;
                found->channels = info->sample_spec.channels;
            }
        },
        &found)));
    ASSERT_TRUE(found.seen) << "no sink " << sink;
    EXPECT_EQ(found.rate, 48000u);
    EXPECT_EQ(found.channels, 2u);

    // Our streams open the default devices, so the test sink must be the default one.
    std::optional<std::string> defaultSink;
    ASSERT_TRUE(pulse.finish(pa_context_get_server_info(
        pulse.context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            // The info lives only during the callback, so the name is copied into the string.
            if (info != nullptr && info->default_sink_name != nullptr)
                *static_cast<std::optional<std::string>*>(data) = info->default_sink_name;
        },
        &defaultSink)));
    EXPECT_EQ(defaultSink, sink);
}
