#pragma once

#include <QWidget>

namespace quillon {

class MacModel;
class ReceiverModel;
class ThemedLabel;

// The round status light of the sidebar footer; glows while the desktop streams.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    enum class Light { green, accent, amber };

    explicit StatusDot(QWidget* parent = nullptr);

    void setState(Light light, bool glowing);
    Light light() const { return m_light; }
    bool glowing() const { return m_glowing; }
    QColor color() const;

    static constexpr int kDiameter = 9;
    static constexpr int kGlowRadius = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Light m_light = Light::amber;
    bool m_glowing = false;
};

// Under the sidebar: what the desktop is doing and how many phones are around.
class StatusFooter : public QWidget {
    Q_OBJECT
public:
    StatusFooter(const MacModel& model, const ReceiverModel& rx, QWidget* parent = nullptr);

private:
    void refresh();

    const MacModel& m_model; // not owned
    const ReceiverModel& m_rx; // not owned
    StatusDot* m_dot;
    ThemedLabel* m_word;
    ThemedLabel* m_count;
};

} // namespace quillon
