#pragma once

#include "eco/discovered_device.h"
#include "models/phone_state.h"
#include "ui/card.h"

namespace quillon {

class MacModel;

// A card that stands for one discovered device: it keeps a copy of the device and of the
// compact flag, reads everything else from the main model, and redraws when the model changes.
class DeviceCard : public Card {
    Q_OBJECT
public:
    DeviceCard(MacModel& model, const DiscoveredDevice& device, bool compact, QWidget* parent = nullptr);

    const DiscoveredDevice& device() const { return m_device; }
    // The row's device with new values (same service name).
    void setDevice(const DiscoveredDevice& device);
    bool compact() const { return m_compact; }

    // Reads the model again.
    virtual void refresh() = 0;

protected:
    // The model's record of the device, or that of a device not heard from yet.
    PhoneState state() const;

    MacModel& m_model; // not owned
    DiscoveredDevice m_device;
    const bool m_compact;
};

} // namespace quillon
