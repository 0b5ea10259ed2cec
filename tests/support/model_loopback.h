#pragma once

#include "models/mac_model.h"
#include "support/eventually.h"
#include "support/model_fixture.h"
#include "wire/phone_port.h"
#include "wire/udp_endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace quillon::test {

// Runs due main-queue work of virtual time until `done` holds or 5 s of real time pass, for
// tests whose datagrams and platform events arrive in real time and hop to the main queue.
template <typename Done>
bool pumpUntil(VirtualTime& time, Done done)
{
    return waitUntil(
        done,
        [&time](std::chrono::milliseconds left) {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(2)));
            time.runReady();
            return true;
        },
        std::chrono::seconds(5));
}

// The main model started on its own loopback address (127.0.0.2) on 8765, on fakes and in
// virtual time; phones go on 127.0.0.3 and up. Datagrams arrive in real time and hop to the
// main queue, which the test pumps.
class ModelLoopback : public ::testing::Test {
protected:
    static constexpr const char* kDesktop = "127.0.0.2";

    void SetUp() override
    {
        model = fixture.makeModel();
        model->start();
        ASSERT_EQ(model->endpoint()->port(), kPhonePort);
    }

    // Runs main-queue work until `done` holds or 5 s of real time pass.
    template <typename Done>
    bool pumpUntil(Done done)
    {
        return test::pumpUntil(fixture.time, done);
    }

    ModelFixture fixture { kDesktop };
    std::shared_ptr<MacModel> model;
};

} // namespace quillon::test
