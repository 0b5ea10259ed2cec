#pragma once

#include "audio/mac_receiver.h"
#include "models/receiver_model.h"
#include "support/fake_control_sender.h"
#include "support/fake_notice_sink.h"
#include "support/fake_phone_browser.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

// A receiver model on fakes and in virtual time, never started. Small fakes stand in for the
// main model: control messages are recorded, notices kept, and the discovered phones are a list.
class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override { model = makeModel(); }

    // A model over the fixture's settings as they are now.
    std::shared_ptr<ReceiverModel> makeModel()
    {
        fixture.micsMade = 1; // its one microphone is the monitor
        return std::make_shared<ReceiverModel>(fixture.services, sender, notices, phones);
    }

    // Two output devices: "usb" (id 1) and "hdmi" (id 2), named "Speakers usb" and "Speakers hdmi".
    static std::vector<FakeAudioDevices::Device> twoSpeakers()
    {
        std::vector<FakeAudioDevices::Device> devices;
        for (const auto& [id, uid] : { std::pair { 1u, "usb" }, std::pair { 2u, "hdmi" } }) {
            FakeAudioDevices::Device device;
            device.id = id;
            device.uid = uid;
            device.name = std::string("Speakers ") + uid;
            devices.push_back(device);
        }
        return devices;
    }

    ReceiverModel& rx() { return *model; }
    MacReceiver& mixer() { return *rx().receiver(); }

    // A phone let in from its request card.
    void admit(const std::string& ip, const std::string& name, const std::string& kind = "voice")
    {
        rx().accept(IncomingRequest { ip, 8765, name, kind, fixture.time.now() }, false);
    }
    // An implicit request (audio from a sender that is no peer).
    void audioFrom(const std::string& ip) { rx().handleRequest(ip, 8765, "", "", false); }

    std::vector<std::string> pendingIps()
    {
        std::vector<std::string> ips;
        for (const auto& request : rx().incoming())
            ips.push_back(request.ip);
        return ips;
    }
    std::vector<std::string> activeIps()
    {
        std::vector<std::string> ips;
        for (const auto& phone : rx().active())
            ips.push_back(phone.ip);
        return ips;
    }
    std::string notice() { return notices.last(); }

    ModelFixture fixture;
    FakeControlSender sender;
    FakeNoticeSink notices;
    FakePhoneBrowser phones;
    std::shared_ptr<ReceiverModel> model;
};

} // namespace quillon::test
