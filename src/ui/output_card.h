#pragma once

#include "ui/card.h"

namespace quillon {

class OutputPicker;
class ReceiverModel;
class SwitchRow;
class ThemedLabel;
class ThemedSlider;

// Where phones playing here are heard: the output device, the sync delay (saved at every value
// the slider reports) and hearing the desktop's own microphone.
class OutputCard : public Card {
    Q_OBJECT
public:
    explicit OutputCard(ReceiverModel& rx, QWidget* parent = nullptr);

    static constexpr double kMinimumDelayMs = 10;
    static constexpr double kMaximumDelayMs = 300;
    static constexpr double kDelayStepMs = 5;

private:
    void refresh();

    ReceiverModel& m_rx; // not owned
    OutputPicker* m_picker;
    ThemedLabel* m_delayText;
    ThemedSlider* m_delay;
    SwitchRow* m_monitor;
};

} // namespace quillon
