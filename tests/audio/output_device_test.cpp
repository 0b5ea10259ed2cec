/*
 * Checks how output devices are listed, found by uid and measured for latency, against a fake
 * whose device list and default output the tests set directly. A nullopt in the fake stands for
 * something that could not be read, which lets a test fail one property at a time. Listing and
 * lookup pass such a failure on as nullopt, while the latency falls back to substitute figures and
 * still gives a number.
 */
#include "audio/output_device.h"
#include "support/fake_audio_devices.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::FakeAudioDevices;

// Fields not set here keep the fake's defaults; tests then change just the ones they are about.
FakeAudioDevices::Device device(AudioDeviceId id, std::string uid, std::string name)
{
    FakeAudioDevices::Device result;
    result.id = id;
    result.uid = std::move(uid);
    result.name = std::move(name);
    return result;
}

TEST(OutputDevice, AllListsOutputDevicesInSystemOrderAndSkipsTheUnreadable)
{
    FakeAudioDevices devices;
    auto speakers = device(7, "speakers", "Speakers");
    auto microphone = device(3, "mic", "Microphone");
    microphone.hasOutputStreams = false;
    auto unknownStreams = device(4, "odd", "Odd");
    // Not knowing whether a device has output streams counts the same as having none.
    unknownStreams.hasOutputStreams = std::nullopt;
    auto noUid = device(5, "", "No uid");
    noUid.uid = std::nullopt;
    auto emptyUid = device(6, "", "Empty uid");
    auto unnamed = device(2, "hdmi", "");
    unnamed.name = std::nullopt;
    // The ids run 7, 3, 4, 5, 6, 2, so finding speakers (7) before hdmi (2) shows that the result
    // is not sorted by id, nor by uid.
    devices.devices = { speakers, microphone, unknownStreams, noUid, emptyUid, unnamed };

    const auto all = OutputDevice::list(devices).value_or(std::vector<OutputDevice>());

    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].uid, "speakers");
    EXPECT_EQ(all[0].name, "Speakers");
    EXPECT_EQ(all[1].uid, "hdmi");
    EXPECT_EQ(all[1].name, "hdmi"); // the name could not be read
}

// An unreadable system gives nullopt and not an empty list, so callers can tell the two apart.
TEST(OutputDevice, NoListWhenTheDevicesCannotBeRead)
{
    FakeAudioDevices devices;
    devices.devices = std::nullopt;
    EXPECT_EQ(OutputDevice::list(devices), std::nullopt);
}

TEST(OutputDevice, DeviceIdFindsTheUidButNeverTheSystemOutput)
{
    FakeAudioDevices devices;
    devices.devices = { device(7, "speakers", "Speakers"), device(9, "hdmi", "HDMI") };
    EXPECT_EQ(OutputDevice::deviceID(devices, "hdmi"), 9u);
    EXPECT_EQ(OutputDevice::deviceID(devices, "gone"), std::nullopt);
    // The empty uid has no id here, although outputLatencyUs takes it to mean the default output.
    EXPECT_EQ(OutputDevice::deviceID(devices, ""), std::nullopt);
    devices.devices = std::nullopt;
    EXPECT_EQ(OutputDevice::deviceID(devices, "hdmi"), std::nullopt);
}

TEST(OutputDevice, OutputLatencyAddsTheFramesAtTheNominalRate)
{
    struct Case {
        const char* what;
        std::optional<double> rate;
        std::optional<uint32_t> latency, safety, buffer;
        int64_t expectedUs;
    };
    // The three frame counts are added and then converted: 560 frames at 48 kHz are 11666.67 us,
    // cut to 11'666. In the fourth case 80 frames at the raised rate of 8 kHz last 10 ms; at 4 kHz
    // they would last 20.
    const Case cases[] = {
        { "32 + 16 + 512 at 48 kHz", 48000.0, 32, 16, 512, 11'666 },
        { "unreadable rate counts as 48 kHz", std::nullopt, 32, 16, 512, 11'666 },
        { "unreadable figures count as 0", 44100.0, std::nullopt, std::nullopt, 441, 10'000 },
        { "a rate below 8 kHz counts as 8 kHz", 4000.0, 80, 0, 0, 10'000 },
        { "nothing readable", 48000.0, std::nullopt, std::nullopt, std::nullopt, 0 },
    };
    for (const Case& c : cases) {
        FakeAudioDevices devices;
        auto speakers = device(7, "speakers", "Speakers");
        speakers.nominalSampleRate = c.rate;
        speakers.latencyFrames = c.latency;
        speakers.safetyOffsetFrames = c.safety;
        speakers.bufferFrames = c.buffer;
        devices.devices = { speakers };
        EXPECT_EQ(OutputDevice::outputLatencyUs(devices, "speakers"), c.expectedUs) << c.what;
    }
}

// At 48 kHz 480 frames last 10 ms and 1440 last 30, so each result tells which device was
// measured, and 20 ms that none was.
TEST(OutputDevice, OutputLatencyFallsBackToTheDefaultOutputThenTo20ms)
{
    FakeAudioDevices devices;
    auto speakers = device(7, "speakers", "Speakers");
    speakers.latencyFrames = 480;
    auto hdmi = device(9, "hdmi", "HDMI");
    hdmi.latencyFrames = 1440;
    devices.devices = { speakers, hdmi };

    devices.defaultOutput = 9;
    EXPECT_EQ(OutputDevice::outputLatencyUs(devices, "hdmi"), 30'000);
    EXPECT_EQ(OutputDevice::outputLatencyUs(devices, "speakers"), 10'000);
    EXPECT_EQ(OutputDevice::outputLatencyUs(devices, ""), 30'000);     // the default output
    EXPECT_EQ(OutputDevice::outputLatencyUs(devices, "gone"), 30'000); // the default output

    // A default of 0 means no device, just like one that cannot be read. The 20 ms applies only
    // when no device is found; one found with unreadable figures gives 0, as in the test above.
    devices.defaultOutput = 0;
    EXPECT_EQ(OutputDevice::outputLatencyUs(devices, ""), 20'000);
    devices.defaultOutput = std::nullopt;
    EXPECT_EQ(OutputDevice::outputLatencyUs(devices, "gone"), 20'000);
    devices.devices = std::vector<FakeAudioDevices::Device>();
    EXPECT_EQ(OutputDevice::outputLatencyUs(devices, "speakers"), 20'000);
}

} // namespace
} // namespace quillon
