#include "ui/row_delegate.h"

#include "ui/quillon_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace quillon {
namespace {

// The keyboard focus ring, in the accent half strong as the desktop draws it, just inside `box`:
// a trailing button sits on the list's edge.
void drawFocusRing(QPainter& painter, const QRect& box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::withOpacity(Theme::accent(), 0.5), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    painter.restore();
}

} // namespace

QSize RowDelegate::Button::size() const
{
    return QuillonStyle::faceSize(face, text);
}

RowDelegate::RowDelegate(int rowHeight, int trailing, int gap, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_rowHeight(rowHeight)
    , m_trailing(trailing)
    , m_gap(gap)
{
}

std::vector<RowDelegate::Button> RowDelegate::buttons(const QModelIndex&) const
{
    return {};
}

std::vector<QRect> RowDelegate::buttonRects(const QRect& row, const std::vector<Button>& buttons) const
{
    std::vector<QRect> rects(buttons.size());
    int right = row.right() + 1 - m_trailing;
    for (size_t i = buttons.size(); i-- > 0;) {
        const QSize size = buttons[i].size();
        rects[i] = QRect(right - size.width(), row.top() + (row.height() - size.height()) / 2, size.width(),
                         size.height());
        right = rects[i].left() - m_gap;
    }
    return rects;
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: a row is as wide as its view and never widens the page.
    return { 0, m_rowHeight };
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::vector<Button> shown = buttons(index);
    const std::vector<QRect> rects = buttonRects(option.rect, shown);
    QRect content = option.rect;
    if (!rects.empty())
        content.setRight(rects.front().left() - m_gap - 1);
    painter->save();
    paintContent(*painter, option.rect, content, index);
    painter->restore();
    for (size_t i = 0; i < shown.size(); ++i) {
        const Spot spot { index.row(), shown[i].id };
        QStyle::State state = QStyle::State_None;
        if (shown[i].enabled)
            state |= QStyle::State_Enabled;
        if (m_held == spot)
            state |= QStyle::State_Sunken;
        if (m_hovered == spot)
            state |= QStyle::State_MouseOver;
        QuillonStyle::drawFace(*painter, QRectF(rects[i]), shown[i].face, shown[i].text, state);
    }
    // Over the faces, which may fill their box; the whole row when the keyboard is on no button.
    if (!option.state.testFlag(QStyle::State_HasFocus))
        return;
    for (size_t i = 0; i < shown.size(); ++i)
        if (m_focused == shown[i].id) {
            drawFocusRing(*painter, rects[i]);
            return;
        }
    drawFocusRing(*painter, option.rect.adjusted(1, 1, -1, -1));
}

} // namespace quillon
