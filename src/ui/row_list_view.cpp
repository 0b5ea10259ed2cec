#include "ui/row_list_view.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace quillon {

RowListView::RowListView(QAbstractItemModel& model, RowDelegate* delegate, ClickFn onClick, QWidget* parent)
    : QListView(parent)
    , m_delegate(delegate)
    , m_onClick(std::move(onClick))
{
    m_delegate->setParent(this);
    setModel(&model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The list grows and shrinks with its rows.
    for (const auto signal : { &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved })
        connect(&model, signal, this, [this] { updateGeometry(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
}

std::vector<RowDelegate::Button> RowListView::buttons(int row) const
{
    return m_delegate->buttons(model()->index(row, 0));
}

QRect RowListView::buttonRect(int row, int id) const
{
    const std::vector<RowDelegate::Button> shown = buttons(row);
    const std::vector<QRect> rects = m_delegate->buttonRects(visualRect(model()->index(row, 0)), shown);
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].id == id)
            return rects[i];
    return {};
}

QSize RowListView::sizeHint() const
{
    const int rows = model()->rowCount();
    return { 0, rows > 0 ? rows * sizeHintForRow(0) : 0 };
}

QSize RowListView::minimumSizeHint() const
{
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
        if (rects[i].contains(point) && shown[i].face.enabled)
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
    const RowDelegate::Spot held = m_held;
    m_held = {};
    m_delegate->setHeld({});
    viewport()->update();
    // A click is a press and a release on the same button.
    if (held.row >= 0 && spotAt(event->position().toPoint()) == held && m_onClick)
        m_onClick(held.row, held.button);
}

void RowListView::mouseDoubleClickEvent(QMouseEvent* event)
{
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

} // namespace quillon
