#pragma once

#include "ui/row_delegate.h"

#include <QListView>

#include <functional>

namespace quillon {

// A list of rows inside a page: as tall as all its rows (the page scrolls, not the list), as
// wide as the page gives, on the page's own background, with no selection. Its delegate paints
// the rows; a click on a row's enabled button reports the row and the button's id.
class RowListView : public QListView {
    Q_OBJECT
public:
    using ClickFn = std::function<void(int row, int button)>;

    // `delegate` is owned by the view; the model is not.
    RowListView(QAbstractItemModel& model, RowDelegate* delegate, ClickFn onClick, QWidget* parent = nullptr);

    RowDelegate& rowDelegate() const { return *m_delegate; }
    // The buttons the row shows now.
    std::vector<RowDelegate::Button> buttons(int row) const;
    // Where button `id` of `row` is on the viewport; empty when the row does not show it.
    QRect buttonRect(int row, int id) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The enabled button under `point`, or none.
    RowDelegate::Spot spotAt(const QPoint& point) const;
    void setHovered(RowDelegate::Spot spot);

    RowDelegate* m_delegate; // owned by this view
    ClickFn m_onClick;
    RowDelegate::Spot m_hovered;
    RowDelegate::Spot m_held;
};

} // namespace quillon
