#pragma once

#include "ui/row_delegate.h"

#include <QListView>

#include <functional>
#include <optional>

namespace quillon {

// A list of rows inside a page: as tall as all its rows (the page scrolls, not the list), as
// wide as the page gives, on the page's own background, with no selection. Its delegate paints
// the rows; a click on a row's enabled button reports the row and the button's id. From the
// keyboard (Tab reaches it) Up and Down go from row to row, Left and Right from button to
// button, Space or Enter presses the one in focus. A screen reader sees each row's buttons.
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
    // What a click on button `id` of `row` does, when the row shows it enabled.
    void press(int row, int id);
    // The button of the current row that has the keyboard focus, if any.
    std::optional<int> focusedButton() const { return m_focusedButton; }
    // Goes up by one whenever rows came, went or moved, which renumbers them.
    unsigned rowsVersion() const { return m_rowsVersion; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The enabled button under `point`, or none.
    RowDelegate::Spot spotAt(const QPoint& point) const;
    void setHovered(RowDelegate::Spot spot);
    // The ids of the enabled buttons of `row`, leading to trailing.
    std::vector<int> enabledButtons(int row) const;
    // Makes `row` current with the keyboard on its enabled button at `slot` or the nearest one,
    // and shows it where the page scrolls.
    void focusRow(int row, int slot);
    void setFocusedButton(std::optional<int> id);
    void showCurrentRow();

    RowDelegate* m_delegate; // owned by this view
    ClickFn m_onClick;
    RowDelegate::Spot m_hovered;
    RowDelegate::Spot m_held;
    std::optional<int> m_focusedButton;
    unsigned m_rowsVersion = 0;
};

} // namespace quillon
