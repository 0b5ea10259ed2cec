/*
 * Checks how streams are recognised as the program's own, how each backend behaves with no server
 * to reach, and how the pulse thread asks for real time. The recognition test works on plain
 * property lists and needs no connection. The other two build a PulseContext: one hands it to the
 * backends after a failed connect, the other watches its thread through a fake priority.
 */
#include "platform/linux/pulse_audio_devices.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/pulse_mic_source.h"
#include "platform/linux/pulse_system_audio_source.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/eventually.h"
#include "support/fake_thread_priority.h"
#include "support/pulse_test_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>


namespace quillon {
namespace {

TEST(PulseContext, RecognisesOurOwnStreamsByMarkOrProcess)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> properties;
        bool own;
    };
    const std::string us = std::to_string(getpid());
    // This id only has to differ from ours; no process need run under it.
    const std::string other = std::to_string(getpid() + 1);
    // The second case carries the program's name and is still not ours, so the name decides
    // nothing. The third has a foreign process id and is ours by the mark alone.
    const Case cases[] = {
        { "no properties", {}, false },
        { "another program", { { PA_PROP_APPLICATION_PROCESS_ID, other }, { PA_PROP_APPLICATION_NAME, "Quillon" } }, false },
        { "our mark", { { PulseContext::kOwnStreamProperty, "1" }, { PA_PROP_APPLICATION_PROCESS_ID, other } }, true },
        { "our process", { { PA_PROP_APPLICATION_PROCESS_ID, us } }, true },
    };
    EXPECT_FALSE(PulseContext::isOwnStream(nullptr));
    for (const Case& c : cases) {
        pa_proplist* properties = pa_proplist_new();
        for (const auto& [key, value] : c.properties)
            pa_proplist_sets(properties, key.c_str(), value.c_str());
        EXPECT_EQ(PulseContext::isOwnStream(properties), c.own) << c.what;
        pa_proplist_free(properties);
    }
}

TEST(PulseContext, WithoutAServerEveryBackendFailsAtOnce)
{
    test::TempFolder folder;
    // Nothing creates this socket in the fresh folder, so a connection attempt is refused.
    test::ScopedPulseServer nowhere("unix:" + (folder.path() / "no-server").string());
    ThreadSerialQueue queue("queue", QueuePriority::userInteractive);
    PulseContext pulse;
    const auto before = std::chrono::steady_clock::now();

    // connect() hands back an error when it fails, so a value here means failure.
    ASSERT_TRUE(pulse.connect().has_value());
    EXPECT_FALSE(PulseAudioOutput(pulse, [](float*, size_t) {}, queue, [] {}).start(""));
    EXPECT_FALSE(PulseMicSource(pulse).start([](std::vector<float>) {}));
    PulseAudioDevices devices(pulse);
    EXPECT_EQ(devices.deviceList(), std::nullopt);
    EXPECT_EQ(devices.defaultOutputDevice(), std::nullopt);

    PulseSystemAudioSource system(pulse, queue, SystemAudioSource::Handlers {});
    const auto error = test::startAndWait(system);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "Connection refused");
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

// The pulse thread runs the capture's reads and the outputs' renders: it asks for real time
// once, from itself, whether or not a server is there.
TEST(PulseContext, ThePulseThreadAsksForRealTimeFromItself)
{
    test::FakeThreadPriority priority;
    {
        PulseContext pulse(std::chrono::seconds(1), &priority);
        ASSERT_TRUE(test::eventually([&] { return !priority.requests().empty(); }));
        const auto request = priority.requests().front();
        EXPECT_NE(request.first, std::this_thread::get_id());
        EXPECT_EQ(request.second, ThreadPriority::Level::realtime);
    }
    // Counted after the context is gone, so a second request at shutdown would show too.
    EXPECT_EQ(priority.requests().size(), 1u);
}

} // namespace
} // namespace quillon
