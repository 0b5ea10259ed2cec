/*
 * Lets painted rows hold several buttons without a widget for any of them, and so does by hand
 * what button widgets would do: hit testing, hover, press and keyboard focus. The delegate says
 * which buttons a row shows and where. Mouse events turn a point into a row and button id through
 * spotAt(), arrow keys move the focused button along the enabled ones, and both ways end in
 * press(), which looks the button up again before it calls the callback. Hover, hold and focus are
 * kept here and passed on to the delegate, followed by a repaint.
 */
#include "ui/row_list_view.h"

#include "ui/row_list_accessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QWheelEvent>

#include <algorithm>

namespace quillon {

RowListView::RowListView(QAbstractItemModel& model, RowDelegate* delegate, ClickFn onClick, QWidget* parent)
    : QListView(parent)
    , m_delegate(delegate)
    , m_onClick(std::move(onClick))
{
    // Qt keeps the interface it first makes for an object, so the factory has to be in place
    // before this view is asked for one.
    RowListAccessible::install();
    // setItemDelegate() takes no ownership; this does.
    m_delegate->setParent(this);
    setModel(&model);
    setItemDelegate(m_delegate);
    // sizeHint() counts on this: it takes the first row's height for all.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
    // As the page's own buttons: the keyboard reaches it, a click does not focus it.
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The list grows and shrinks with its rows.
    for (const auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
        connect(&model, signal, this, [this] {
            ++m_rowsVersion;
            updateGeometry();
        });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        ++m_rowsVersion;
        updateGeometry();
    });
    connect(&model, &QAbstractItemModel::rowsMoved, this, [this] { ++m_rowsVersion; });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { ++m_rowsVersion; });
}

std::vector<RowDelegate::Button> RowListView::buttons(int row) const
{
    // A row that does not exist gives no buttons; keyPressEvent() relies on this when no row is
    // current and the number is -1.
    const QModelIndex index = model()->index(row, 0);
    return index.isValid() ? m_delegate->buttons(index) : std::vector<RowDelegate::Button> {};
}

QRect RowListView::buttonRect(int row, int id) const
{
    const std::vector<RowDelegate::Button> shown = buttons(row);
    // Rectangle i belongs to button i, so the delegate has to return one for each button passed
    // in.
    const std::vector<QRect> rects = m_delegate->buttonRects(visualRect(model()->index(row, 0)), shown);
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].id == id)
            return rects[i];
    return {};
}

void RowListView::press(int row, int id)
{
    for (const RowDelegate::Button& button : buttons(row))
        if (button.id == id && button.enabled && m_onClick) {
            m_onClick(row, id);
            return;
        }
}

QSize RowListView::sizeHint() const
{
    const int rows = model()->rowCount();
    return { 0, rows > 0 ? rows * sizeHintForRow(0) : 0 };
}

QSize RowListView::minimumSizeHint() const
{
    // The scroll area's own minimum is above zero, and an empty list would keep that much height.
    return sizeHint();
}

RowDelegate::Spot RowListView::spotAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const std::vector<RowDelegate::Button> shown = m_delegate->buttons(index);
    const std::vector<QRect> rects = m_delegate->buttonRects(visualRect(index), shown);
    for (size_t i = 0; i < shown.size(); ++i)
        if (rects[i].contains(point) && shown[i].enabled)
            return { index.row(), shown[i].id };
    return {};
}

void RowListView::setHovered(RowDelegate::Spot spot)
{
    if (spot == m_hovered)
        return;
    m_hovered = spot;
    m_delegate->setHovered(spot);
    viewport()->update();
}

void RowListView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(spotAt(event->position().toPoint()));
    event->accept();
}

void RowListView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_held = spotAt(event->position().toPoint());
    m_delegate->setHeld(m_held);
    viewport()->update();
}

void RowListView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Kept aside and cleared before press(), whose callback may change the rows, so no button
    // stays painted as held.
    const RowDelegate::Spot held = m_held;
    m_held = {};
    m_delegate->setHeld({});
    viewport()->update();
    // A click is a press and a release on the same button.
    if (held.row >= 0 && spotAt(event->position().toPoint()) == held)
        press(held.row, held.button);
}

void RowListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press of a quick pair; without it the second release
    // would find nothing held.
    mousePressEvent(event);
}

void RowListView::leaveEvent(QEvent* event)
{
    setHovered({});
    QListView::leaveEvent(event);
}

void RowListView::wheelEvent(QWheelEvent* event)
{
    // The page scrolls; the list has nothing to scroll.
    event->ignore();
}

std::vector<int> RowListView::enabledButtons(int row) const
{
    std::vector<int> ids;
    for (const RowDelegate::Button& button : buttons(row))
        if (button.enabled)
            ids.push_back(button.id);
    return ids;
}

void RowListView::focusRow(int row, int slot)
{
    const std::vector<int> enabled = enabledButtons(row);
    // Stays empty if the row has no enabled button. Failing the same button, the slot is clamped:
    // slot 2 in a row with two enabled buttons gives the one at index 1.
    std::optional<int> focused;
    // The same button where the next row has it too (the queue's first row has no "Play next").
    if (m_focusedButton && std::find(enabled.begin(), enabled.end(), *m_focusedButton) != enabled.end())
        focused = m_focusedButton;
    else if (!enabled.empty())
        focused = enabled[static_cast<size_t>(std::clamp(slot, 0, static_cast<int>(enabled.size()) - 1))];
    // Set before the button, because setFocusedButton() announces the focus by the current row.
    setCurrentIndex(model()->index(row, 0));
    setFocusedButton(focused);
    showCurrentRow();
}

void RowListView::setFocusedButton(std::optional<int> id)
{
    m_focusedButton = id;
    m_delegate->setFocusedButton(id);
    viewport()->update();
    if (!QAccessible::isActive() || !hasFocus())
        return;
    if (QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(this)->focusChild()) {
        QAccessibleEvent event(focused, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void RowListView::showCurrentRow()
{
    // The page scrolls, not the list.
    const QRect row = visualRect(currentIndex());
    for (QWidget* above = parentWidget(); above; above = above->parentWidget())
        if (auto* page = qobject_cast<QScrollArea*>(above); page && page->widget()) {
            const QPoint center = viewport()->mapTo(page->widget(), row.center());
            // Half the row plus 8 around its centre: for a row 40 high a margin of 28, so the
            // whole row shows with 8 to spare.
            page->ensureVisible(center.x(), center.y(), 0, row.height() / 2 + 8);
            return;
        }
}

void RowListView::keyPressEvent(QKeyEvent* event)
{
    const int rows = model()->rowCount();
    const int row = currentIndex().row();
    const std::vector<int> enabled = enabledButtons(row);
    const auto at = m_focusedButton ? std::find(enabled.begin(), enabled.end(), *m_focusedButton) : enabled.end();
    // -1 when no button has the focus, or when the one that had it is no longer enabled.
    const int slot = at == enabled.end() ? -1 : static_cast<int>(at - enabled.begin());
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Without a current row both keys go to row 0; past either end nothing moves.
        const int to = row < 0 ? 0 : row + (event->key() == Qt::Key_Up ? -1 : 1);
        if (to >= 0 && to < rows)
            focusRow(to, std::max(slot, 0));
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (row < 0 || enabled.empty())
            break;
        const bool forward = (event->key() == Qt::Key_Right) != (layoutDirection() == Qt::RightToLeft);
        // With no button in focus, going forward enters at the first and going back at the last.
        // From slot 1 of 3, forward gives 2; again gives 3, out of range, and the focus stays.
        const int to = slot < 0 ? (forward ? 0 : static_cast<int>(enabled.size()) - 1) : slot + (forward ? 1 : -1);
        if (to >= 0 && to < static_cast<int>(enabled.size()))
            setFocusedButton(enabled[static_cast<size_t>(to)]);
        break;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        if (row >= 0 && m_focusedButton)
            press(row, *m_focusedButton);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void RowListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Coming back to the list keeps the current row, and its button too if that is still enabled.
    if (model()->rowCount() > 0)
        focusRow(std::max(currentIndex().row(), 0), 0);
}

} // namespace quillon
