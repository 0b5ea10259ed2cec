#pragma once

#include "models/phone_state.h"

#include <QWidget>

#include <string>

namespace quillon {

class MacModel;
class ThemedLabel;
class ThemedSlider;

// The volume of one device: a continuous slider from 0 to 100 between a quiet and a loud
// speaker, and the percentage. Every value the slider reports goes to the device, also in the
// middle of a drag; a device that reported none reads 50.
class VolumeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUnknownVolume = 50;

    explicit VolumeRow(MacModel& model, QWidget* parent = nullptr);

    void setHost(const std::string& host) { m_host = host; }
    void refresh(const PhoneState& state);

private:
    MacModel& m_model; // not owned
    std::string m_host;
    ThemedSlider* m_slider;
    ThemedLabel* m_percent;
};

} // namespace quillon
