#pragma once

#include "eco/discovered_device.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quillon {

class DeviceCard;
class MacModel;

// The card rows of a device list, keyed by the device's service name: a card keeps its widget
// while devices come, go or move, and takes its device's new values. Takes no room while empty.
class DeviceCardList : public QWidget {
    Q_OBJECT
public:
    using Devices = std::function<std::vector<DiscoveredDevice>()>;
    using MakeCard = std::function<DeviceCard*(const DiscoveredDevice&)>;

    DeviceCardList(const MacModel& model, Devices devices, MakeCard makeCard, int spacing, QWidget* parent = nullptr);

    // The two lists of the phone views: a remote card for every TV, and a card for every
    // discovered device (TVs too).
    static DeviceCardList* tvCards(MacModel& model, bool compact, int spacing, QWidget* parent);
    static DeviceCardList* phoneCards(MacModel& model, bool compact, int spacing, QWidget* parent);

    // In list order.
    std::vector<DeviceCard*> cards() const;
    DeviceCard* card(const std::string& serviceName) const;

private:
    void refresh();

    const MacModel& m_model; // not owned
    const Devices m_devices;
    const MakeCard m_makeCard;
    QVBoxLayout* m_layout;
    std::map<std::string, DeviceCard*> m_cards; // by service name; owned by the Qt parent
};

} // namespace quillon
