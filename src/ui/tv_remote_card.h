#pragma once

#include "ui/device_card.h"

class QAction;
class QMenu;
class QPushButton;

namespace quillon {

class ThemedLabel;
class TransportButtons;
class VolumeRow;

// The remote of one TV device: mute, previous, play/pause and next, volume, the screen it
// shows, party mode and stop. Every control sends to this TV alone; the card only shows what
// the desktop last told the TV (mute) and what the TV reported (title, playing, volume).
class TVRemoteCard : public DeviceCard {
    Q_OBJECT
public:
    TVRemoteCard(MacModel& model, const DiscoveredDevice& device, bool compact, QWidget* parent = nullptr);

    void refresh() override;

    QMenu* screenMenu() const { return m_screenMenu; }

private:
    void addScreen(const QString& title, const char* command, const char* name);

    ThemedLabel* m_title;
    ThemedLabel* m_subtitle;
    QPushButton* m_mute;
    TransportButtons* m_transport;
    VolumeRow* m_volume;
    QMenu* m_screenMenu;
};

} // namespace quillon
