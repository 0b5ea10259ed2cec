#include "audio/output_device.h"
#include "platform/linux/pulse_audio_devices.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/pulse_context.h"
#include "platform/linux/thread_serial_queue.h"
#include "support/pulse_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillon {
namespace {

using OutputDeviceItest = test::SharedPulseTest;

TEST_F(OutputDeviceItest, ListsTheSinkWithTheLatencyOfOurPlayback)
{
    ThreadSerialQueue main("main", QueuePriority::userInteractive);
    PulseContext pulse;
    PulseAudioDevices devices(pulse);
    PulseAudioOutput output(pulse, [](float* out, size_t frames) { std::fill(out, out + frames, 0.0f); }, main, [] {});
    ASSERT_TRUE(output.start(sink)); // measured while our stream plays, as the buses do

    const auto all = OutputDevice::list(devices).value_or(std::vector<OutputDevice>());
    const auto found = std::find_if(all.begin(), all.end(), [&](const OutputDevice& d) { return d.uid == sink; });
    ASSERT_NE(found, all.end());
    EXPECT_FALSE(found->name.empty());
    EXPECT_NE(found->name, sink); // the sink's description

    const auto id = OutputDevice::deviceID(devices, sink);
    ASSERT_TRUE(id.has_value());
    EXPECT_NE(*id, 0u);
    EXPECT_EQ(devices.defaultOutputDevice(), id);
    EXPECT_EQ(devices.nominalSampleRate(*id), 48000.0);
    EXPECT_EQ(devices.safetyOffsetFrames(*id), 0u);
    // About our 30 ms target: the sink's share plus what our stream queues in front of it.
    const int64_t latencyUs = OutputDevice::outputLatencyUs(devices, sink);
    EXPECT_GE(latencyUs, 25'000);
    EXPECT_LE(latencyUs, 60'000);
    EXPECT_EQ(OutputDevice::outputLatencyUs(devices, ""), latencyUs); // the default output
}

} // namespace
} // namespace quillon
