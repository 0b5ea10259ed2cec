#pragma once

#include "models/link_state.h"
#include "ui/device_card.h"

#include <optional>
#include <string>

class QWidget;

namespace quillon {

class DeviceTile;
class Dot;
class Spinner;
class SymbolLabel;
class ThemedLabel;
class ToggleSwitch;
class TransportButtons;
class VolumeRow;

// One discovered device on the phones list: label and icon, the state of its desktop-sound
// link, its battery, the switch that ticks it, what it plays with previous, play/pause and
// next, and its volume. A ticked device is outlined in the accent.
class PhoneCard : public DeviceCard {
    Q_OBJECT
public:
    PhoneCard(MacModel& model, const DiscoveredDevice& device, bool compact, QWidget* parent = nullptr);

    void refresh() override;
    bool selected() const { return m_selected; }

    // The text beside the link mark.
    static QString linkText(LinkState link, const std::string& room);
    static std::string batterySymbol(int64_t battery, bool charging);
    static bool batteryLow(int64_t battery, bool charging);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeviceTile* m_tile;
    ThemedLabel* m_label;
    Dot* m_linkDot;
    Spinner* m_linkSpinner;
    ThemedLabel* m_linkText;
    QWidget* m_battery;
    SymbolLabel* m_batterySymbol;
    ThemedLabel* m_batteryText;
    ToggleSwitch* m_switch;
    QWidget* m_nowPlaying;
    ThemedLabel* m_title;
    TransportButtons* m_transport;
    VolumeRow* m_volume;
    bool m_selected = false;
};

} // namespace quillon
