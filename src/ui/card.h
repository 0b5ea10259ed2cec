#pragma once

#include <QWidget>

namespace quillon {

// The rounded translucent container of every section: an empty content widget for the owner to
// lay out, with `padding` on all edges, as wide as its container allows, on material and the card
// fill, with a hairline border inside the edge. The content always spans the card's inner width,
// as stacks of flexible rows (sliders, pickers, switches) want; its own layout keeps what is
// narrower at the leading edge.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(int padding, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

    static constexpr qreal kCornerRadius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content; // owned by the Qt parent
};

} // namespace quillon
