#pragma once

#include "models/active_phone.h"
#include "ui/card.h"

class QPushButton;

namespace quillon {

class Dot;
class LinearProgress;
class OutputPicker;
class ReceiverModel;
class SymbolDisc;
class ThemedLabel;
class ThemedSlider;

// One phone playing on this desktop: who it is, how its link fares, whether it talks, its
// level and volume, where it plays, and the actions on it (mute, record, stop, always allow).
// Draws the snapshot it is given and the model's outputs and trusted names; the page hands it
// the phone's new snapshot whenever the model republishes. When only the level moved (ten times
// a second while the phone plays) it sets just the meter and the state text.
class ActiveRow : public Card {
    Q_OBJECT
public:
    ActiveRow(ReceiverModel& rx, const ActivePhone& phone, QWidget* parent = nullptr);

    void setPhone(const ActivePhone& phone);
    const ActivePhone& phone() const { return m_phone; }

    // "Muted", "Talking" or "Connected".
    static QString stateText(const ActivePhone& phone);
    // The volume as a whole percentage, cut toward zero: "100%".
    static QString gainText(float gain);

private:
    void refresh();
    void showLevel();
    bool trusted() const;
    // Whether what the row shows, but the level, is what it would show for this phone now.
    bool showsAllButLevel(const ActivePhone& phone) const;

    ReceiverModel& m_rx; // not owned
    ActivePhone m_phone;
    bool m_trusted = false; // as shown
    SymbolDisc* m_icon;
    ThemedLabel* m_name;
    Dot* m_health;
    ThemedLabel* m_state;
    ThemedLabel* m_recordingMark;
    QPushButton* m_mute;
    QPushButton* m_record;
    QPushButton* m_stop;
    LinearProgress* m_level;
    ThemedSlider* m_gain;
    ThemedLabel* m_gainText;
    OutputPicker* m_route;
    QPushButton* m_trust;
};

} // namespace quillon
