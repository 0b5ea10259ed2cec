#pragma once

#include "audio/mac_receiver.h"
#include "support/opus_tone.h"
#include "ui_test.h"

#include <string>

namespace quillon::test {

// The receive page's models with two output devices, and phones that make sound.
class ReceiveTest : public UiTest {
protected:
    void SetUp() override
    {
        for (const auto& [id, uid, name] : { std::tuple { 1u, "usb", "USB Speakers" }, std::tuple { 2u, "hdmi", "HDMI Screen" } }) {
            FakeAudioDevices::Device device;
            device.id = id;
            device.uid = uid;
            device.name = name;
            fixture.audioDevices.devices->push_back(device);
        }
        UiTest::SetUp();
    }

    // A playing phone sends 200 ms of a tone and every output plays it, so the model's next
    // tick shows its level.
    void sound(const std::string& ip, float amplitude = 0.5f)
    {
        OpusTone tone(440, amplitude);
        for (int i = 0; i < 20; ++i)
            rx().receiver()->handleAudio(tone.nextPacket(), ip);
        playOutputs(10);
        rx().tick();
        refreshViews();
    }

    // Every running output renders `blocks` blocks of 10 ms, as its audio thread would.
    void playOutputs(int blocks)
    {
        fixture.time.runReady(); // the buses' set-up
        for (const auto& output : fixture.outputs.outputs())
            for (int i = 0; i < blocks; ++i)
                output->pull(AudioFormat::kFrame);
    }
};

} // namespace quillon::test
