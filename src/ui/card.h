#pragma once

#include <QWidget>

namespace quillon {

// The rounded translucent container of every section: the content with `padding` on all
// edges, as wide as its container allows, on material and the card fill, with a hairline
// border inside the edge. Content whose size policy expands horizontally fills the card's width.
class Card : public QWidget {
    Q_OBJECT
public:
    Card(QWidget* content, int padding, QWidget* parent = nullptr);
    // A card with an empty content widget that fills its width, for the caller to lay out.
    explicit Card(int padding, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

    static constexpr qreal kCornerRadius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content; // owned by the Qt parent
};

} // namespace quillon
