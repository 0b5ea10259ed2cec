#pragma once

#include "audio/voice_look.h"
#include "ui/card.h"

#include <array>
#include <string_view>

class QAbstractButton;

namespace quillon {

class MarkedButton;
class ReceiverModel;
class SwitchRow;
class ThemedLabel;
class ThemedSlider;

// How every phone playing here sounds: a look, five equaliser bands with three presets, the
// volume boost and the noise gate. Every value a control reports is applied and saved at once.
class VoiceCard : public Card {
    Q_OBJECT
public:
    explicit VoiceCard(ReceiverModel& rx, QWidget* parent = nullptr);

    static constexpr std::array<std::string_view, 5> kBandNames { "Bass", "Warm", "Body", "Voice", "Air" };
    static std::string_view symbolOf(VoiceLook look);

    // "+3", "-0": a band's gain, rounded.
    static QString bandText(double db);
    // "+18 dB".
    static QString boostText(double db);
    // "-45 dB": the whole part, cut toward zero.
    static QString thresholdText(double db);

    MarkedButton* tile(VoiceLook look) const;

private:
    struct Preset {
        const char* title;
        std::array<float, 5> gains; // dB, bands low to high
    };
    static const std::array<Preset, 3>& presets();

    void refresh();

    ReceiverModel& m_rx; // not owned
    std::array<MarkedButton*, 7> m_tiles {};
    std::array<ThemedLabel*, 5> m_bandTexts {};
    std::array<ThemedSlider*, 5> m_bands {};
    ThemedLabel* m_boostText;
    ThemedSlider* m_boost;
    SwitchRow* m_gate;
    QWidget* m_threshold;
    ThemedLabel* m_thresholdText;
    ThemedSlider* m_thresholdSlider;
};

} // namespace quillon
