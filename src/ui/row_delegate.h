#pragma once

#include "ui/button_face.h"

#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace quillon {

// Paints the rows of a RowListView: the content a subclass draws, then the row's buttons at its
// trailing edge, drawn by the style that draws the buttons of the pages. The view tells it which
// button is under the pointer, held, or has the keyboard focus.
class RowDelegate : public QStyledItemDelegate {
public:
    // A button of a row: its id (what a click reports), its name (its text, or what a symbol
    // alone stands for), the text its face shows, and its face (borderless when not told).
    struct Button {
        int id = 0;
        QString name;
        QString text;
        ButtonFace face;
        bool enabled = true;

        QSize size() const;
    };
    // A button of one row, by its row and id; none is row -1.
    struct Spot {
        int row = -1;
        int button = 0;
        bool operator==(const Spot&) const = default;
    };

    // Every row is `rowHeight` high; its buttons sit `trailing` from its trailing edge, `gap`
    // apart.
    RowDelegate(int rowHeight, int trailing, int gap, QObject* parent = nullptr);

    // The buttons of a row, leading to trailing.
    virtual std::vector<Button> buttons(const QModelIndex& index) const;
    // Where each of them sits in `row`, in the same order.
    std::vector<QRect> buttonRects(const QRect& row, const std::vector<Button>& buttons) const;

    void setHovered(Spot spot) { m_hovered = spot; }
    void setHeld(Spot spot) { m_held = spot; }
    // The button of the current row that the keyboard is on; the whole row is ringed when none.
    void setFocusedButton(std::optional<int> id) { m_focused = id; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Draws the row's own content in `content`, the part of `row` its buttons leave.
    virtual void paintContent(QPainter& painter, const QRect& row, const QRect& content,
                              const QModelIndex& index) const = 0;

private:
    int m_rowHeight;
    int m_trailing;
    int m_gap;
    Spot m_hovered;
    Spot m_held;
    std::optional<int> m_focused;
};

} // namespace quillon
