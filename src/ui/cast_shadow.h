#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>

namespace quillon {

// The drop shadow of a raised card, drawn by a widget of its own under the card among the card's
// siblings, since a widget draws only inside itself. The shadow is a cached picture (DropShadow):
// what moves on the card repaints only itself and never re-renders nor re-blurs the card, as a
// graphics effect on the card would at each frame. It is blue while the card is idle and green
// while what it shows is live, blending as the card turns. It follows the card's place and
// visibility and goes with the card (or with the parent they share, whichever goes first); the
// card calls refresh() when its `live` changes.
class CastShadow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBlurRadius = 18;
    static constexpr QPointF kOffset { 0, 8 };

    // `live` from 0 (idle) to 1 (live).
    CastShadow(QWidget& card, qreal cornerRadius, std::function<double()> live);

    QColor color() const;
    QPointF offset() const { return kOffset; }
    int blurRadius() const { return kBlurRadius; }
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Takes the card's parent as its own and lies under the card, cut to the parent's rectangle.
    void follow();

    QWidget& m_card; // not owned
    const qreal m_cornerRadius;
    const std::function<double()> m_live;
};

} // namespace quillon
