#pragma once

#include "audio/mac_receiver.h"
#include "models/receiver_model.h"
#include "support/model_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillon::test {

// A main model with its receiver model, on fakes and in virtual time; never started, so nothing
// binds and sends go nowhere (the loopback tests look at the datagrams).
class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = fixture.makeModel();
        model->discovery().start();
    }

    ReceiverModel& rx() { return model->rx(); }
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
    std::string notice() { return model->notice().value_or(""); }

    ModelFixture fixture;
    std::shared_ptr<MacModel> model;
};

} // namespace quillon::test
