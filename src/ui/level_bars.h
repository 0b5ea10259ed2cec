#pragma once

#include "ui/opaque_layer.h"

#include <functional>
#include <vector>

namespace quillon {

class OnScreenTimer;

// The animated level meter: a row of capsules whose heights follow a travelling wave, deeper
// with the level. Redraws 24 times a second while on screen and active; inactive bars stand still.
// Each frame repaints the meter alone, over what it keeps of the card beneath.
class LevelBars : public OpaqueLayer {
    Q_OBJECT
public:
    // Seconds since 1 January 2001 00:00 UTC.
    using Now = std::function<double()>;

    static constexpr double kRowHeight = 44;
    // Room above and below the row: the tallest bars (50.16) overhang it and are not clipped.
    static constexpr int kOverhang = 4;
    static constexpr double kMinimumBarHeight = 4;
    static constexpr double kLevelEaseSeconds = 0.12;

    explicit LevelBars(int bars, QWidget* parent = nullptr, Now now = wallNow);

    void setLevel(float level); // eases to the new level over 0.12 s
    void setActive(bool active);
    // Of the whole meter, as a view dims it.
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }
    float level() const { return m_level; }
    bool active() const { return m_active; }
    int bars() const { return m_bars; }

    // The wave's height of bar i at time t for a settled level, before the 4-point floor.
    static double waveHeight(int i, double t, float level, bool active);
    // The heights drawn at time t: the level as eased at t, each raised to at least 4.
    std::vector<double> barHeights(double t) const;
    // The level shown at time t while the last change eases in.
    float levelAt(double t) const;

    static double wallNow();

private:
    void paintBars(QPainter& painter);

    Now m_now;
    OnScreenTimer* m_frames; // a child; runs while on screen and active
    int m_bars;
    bool m_active = false;
    qreal m_opacity = 1;
    float m_level = 0;     // the target
    float m_fromLevel = 0; // shown when the change began
    double m_changedAt = -1e9;
};

} // namespace quillon
