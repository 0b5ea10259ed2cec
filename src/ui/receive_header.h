#pragma once

#include "ui/cast_shadow.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <string>
#include <vector>

class QPushButton;

namespace quillon {


class LevelBars;
class MacModel;
class ReceiverModel;
class SymbolDisc;
class ThemedLabel;

// The receive page's coloured header: whether phones play here and who talks, the live level
// of the loudest phone, "Stop all", and the three pills (mute, record, talk back). Blue-violet
// while idle, green-blue while receiving; the change animates as a spring. Without a sound server
// it says so instead, and looks idle.
class ReceiveHeader : public QWidget {
    Q_OBJECT
public:
    ReceiveHeader(MacModel& model, ReceiverModel& rx, QWidget* parent = nullptr);

    bool receiving() const { return m_receiving; }
    // How far the look has turned towards receiving: 0 idle, 1 receiving.
    double mix() const { return m_mix; }

    // The line under the title; `phones` counts the phones playing here.
    static QString detailText(bool receiving, const std::vector<std::string>& talkers, size_t phones);
    // The line under the title while the sound server is away.
    static QString noServerText();

    // The shadow the header casts, among its siblings.
    const CastShadow* shadow() const { return m_shadow; }
    static constexpr qreal kCornerRadius = 22;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // What moves with the levels ten times a second: the meter and who is talking.
    void showLevels();
    // Shows the detail, the talkers' names shortened so that " is talking" stays in view.
    void fitDetail();
    void setMix(double mix);

    MacModel& m_model;   // not owned
    ReceiverModel& m_rx; // not owned
    bool m_receiving = false;
    QString m_detailText; // whole
    QString m_talkers;    // their names, joined as the detail shows them
    QString m_fittedText; // what the detail was last fitted for, at that width and font
    int m_fittedWidth = -1;
    QFont m_fittedFont;
    double m_mix = 0;
    QVariantAnimation m_spring;
    SymbolDisc* m_icon;
    ThemedLabel* m_title;
    ThemedLabel* m_detail;
    QPushButton* m_stopAll;
    LevelBars* m_meter;
    QPushButton* m_mute;
    QPushButton* m_record;
    QPushButton* m_talk;
    QPointer<CastShadow> m_shadow; // lies in our parent, which may delete it first, and goes with us
};

} // namespace quillon
