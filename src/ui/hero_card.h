#pragma once

#include "ui/cast_shadow.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QVBoxLayout;
class QPushButton;

namespace quillon {


class HoldToTalk;
class LevelBars;
class MacModel;
class PulsingSymbol;
class RevealSlot;
class ThemedLabel;

// The desktop-sound card: what goes to the phones and the button that starts or stops it, the
// level meter, and while streaming the mute button and the hold-to-talk control. Blue-violet
// while idle, green-blue while streaming; the change is animated. `compact` is the form of the
// menu-bar window.
class HeroCard : public QWidget {
    Q_OBJECT
public:
    HeroCard(MacModel& model, bool compact, QWidget* parent = nullptr);

    // The line under the title, from the model as it is now.
    static QString subtitle(const MacModel& model);
    // 0 idle, 1 streaming; in between while the change animates.
    double streamingMix() const { return m_mix; }
    // The row of mute and hold-to-talk while streaming; none otherwise (nor while it leaves).
    QWidget* controls() const;
    // The shadow under the card, among its siblings.
    const CastShadow* shadow() const { return m_shadow; }

    static constexpr int kRadius = 22;
    static constexpr int kCompactRadius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshControls();
    void placeMeter();
    void setMix(double mix);

    MacModel& m_model; // not owned
    const bool m_compact;
    QVBoxLayout* m_layout;
    PulsingSymbol* m_icon;
    ThemedLabel* m_title;
    ThemedLabel* m_subtitle;
    QPushButton* m_play;
    QWidget* m_meterFrame; // holds the meter's place; the meter overhangs it
    LevelBars* m_meter;
    QPointer<CastShadow> m_shadow; // lies in our parent, which may delete it first, and goes with us
    RevealSlot* m_controls = nullptr; // present while streaming
    QPushButton* m_mute = nullptr;
    HoldToTalk* m_talk = nullptr;
    bool m_streaming = false;
    double m_mix = 0;
    QVariantAnimation m_animation;
};

} // namespace quillon
