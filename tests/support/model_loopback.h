#pragma once

#include "models/mac_model.h"
#include "support/model_fixture.h"
#include "wire/udp_endpoint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace quillon::test {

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
        ASSERT_EQ(model->endpoint()->port(), MacModel::kPort);
    }

    // Runs main-queue work until `done` holds or 5 s of real time pass.
    template <typename Done>
    bool pumpUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            fixture.time.runReady();
        }
        return true;
    }

    ModelFixture fixture { kDesktop };
    std::shared_ptr<MacModel> model;
};

} // namespace quillon::test
