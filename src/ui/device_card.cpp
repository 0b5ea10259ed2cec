/*
 * Keeps a device card current: a change of the main model or of the device's own values leads to
 * the subclass's refresh().
 */
#include "ui/device_card.h"

#include "models/mac_model.h"
#include "ui/model_watch.h"

namespace quillon {

DeviceCard::DeviceCard(MacModel& model, const DiscoveredDevice& device, bool compact, QWidget* parent)
    : Card(compact ? 12 : 16, parent)
    , m_model(model)
    , m_device(device)
    , m_compact(compact)
{
    // The subclass must fill itself first: refresh() is still pure virtual while this constructor
    // runs.
    new ModelWatch({ &m_model }, [this] { refresh(); }, this);
}

void DeviceCard::setDevice(const DiscoveredDevice& device)
{
    if (device == m_device)
        return;
    m_device = device;
    refresh();
}

PhoneState DeviceCard::state() const
{
    const auto& phones = m_model.phones();
    const auto found = phones.find(m_device.host);
    return found == phones.end() ? PhoneState {} : found->second;
}

} // namespace quillon
