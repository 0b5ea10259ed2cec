#pragma once

#include <QAccessibleWidget>

#include <map>
#include <utility>
#include <vector>

namespace quillon {

class RowListView;

// What a screen reader sees of a RowListView: a list whose items are its rows, each named by
// what it reads, holding the buttons the row shows as push buttons that press as a click does.
// Qt's own list interface knows nothing of buttons a delegate paints.
class RowListAccessible : public QAccessibleWidget {
public:
    explicit RowListAccessible(RowListView* view);
    ~RowListAccessible() override;

    // Gives every RowListView this interface; once is enough.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The item of `row`, and of its button `id`; null where the row or the button is not shown.
    QAccessibleInterface* rowItem(int row) const;
    QAccessibleInterface* buttonItem(int row, int id) const;

private:
    RowListView* view() const;
    // Items stand for a row by its number, so once rows came, went or moved they stand for
    // nothing: they turn invalid at once and are deleted one change later, never while a press
    // through one of them may still be running.
    void retireMoved() const;

    mutable unsigned m_rowsVersion = 0;
    mutable std::map<int, QAccessible::Id> m_rows;
    mutable std::map<std::pair<int, int>, QAccessible::Id> m_buttons;
    mutable std::vector<QAccessible::Id> m_retired;
};

} // namespace quillon
