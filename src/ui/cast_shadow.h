#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>

namespace quillon {

// The drop shadow of a raised card, drawn by a widget of its own under the card among the card's
// siblings, since a widget draws only inside itself. The shadow is a cached picture (DropShadow):
// what moves on the card repaints only itself and never re-renders nor re-blurs the card, as a
// graphics effect on the card would at each frame. It follows the card's place and visibility;
// the card owns it and calls refresh() when the shadow's colour changes.
class CastShadow : public QWidget {
    Q_OBJECT
public:
    CastShadow(QWidget& card, qreal cornerRadius, int blurRadius, QPointF offset, std::function<QColor()> color);

    QColor color() const { return m_color(); }
    QPointF offset() const { return m_offset; }
    int blurRadius() const { return m_blurRadius; }
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Takes the card's parent as its own and lies under the card, cut to the parent's rectangle.
    void follow();

    QWidget& m_card; // not owned
    const qreal m_cornerRadius;
    const int m_blurRadius;
    const QPointF m_offset;
    const std::function<QColor()> m_color;
};

} // namespace quillon
