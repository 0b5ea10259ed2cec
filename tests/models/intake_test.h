#pragma once

#include "models/mac_model.h"
#include "platform/bounded_hand_off.h"
#include "support/model_fixture.h"
#include "wire/control_datagram.h"
#include "wire/eco_caps.h"
#include "wire/eco_settings_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillon::test {

// The model started as the app starts it, but on a recording transport instead of a socket, on
// fakes and in virtual time. Datagrams go straight into its packet handler, whose hand-over to
// the main queue the test watches.
class IntakeTest : public ::testing::Test {
protected:
    static constexpr const char* kPhone = "10.0.0.2";
    static constexpr const char* kOther = "10.0.0.3";

    void start(const std::string& ecoFlags)
    {
        fixture.settings.setText("eco_flags", ecoFlags);
        SettingsKeys::ecoDeviceId.write(fixture.settings, "desk");
        model = fixture.makeModel();
        model->start();
        intake = model->intake();
        intake.toMain = toMain;
    }
    void packet(ControlType type, const std::string& text, const std::string& host = kPhone)
    {
        MacModel::handlePacket(ControlDatagram::encode(toByte(type), text), host, 50000, intake);
    }
    static std::string caps(int64_t bits, const char* id = "p001")
    {
        return *Eco::Caps { 1, 'i', bits, id, false }.encode();
    }

    ModelFixture fixture;
    std::shared_ptr<BoundedHandOff> toMain = std::make_shared<BoundedHandOff>(
        fixture.time.main(), fixture.time, MacModel::kIntakeCapacity, MacModel::kIntakeBatch, "test");
    std::shared_ptr<MacModel> model;
    MacModel::Intake intake;
};

} // namespace quillon::test
