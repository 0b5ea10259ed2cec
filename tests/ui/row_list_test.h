#pragma once

#include "ui/row_list_view.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::test {

// What each row of the list reads, as a screen reader gets it.
inline std::vector<QString> rowTexts(const RowListView& list)
{
    std::vector<QString> texts;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        texts.push_back(list.model()->index(row, 0).data(Qt::AccessibleTextRole).toString());
    return texts;
}

// The row's buttons as "name;" each, a disabled one after "-".
inline std::string rowButtons(const RowListView& list, int row)
{
    std::string shown;
    for (const RowDelegate::Button& button : list.buttons(row))
        shown += (button.enabled ? "" : "-") + button.name.toStdString() + ";";
    return shown;
}

// Clicks the button `id` of `row` where the row shows it, as a pointer does.
inline void clickRowButton(RowListView& list, int row, int id)
{
    for (int round = 0; round < 8; ++round) // the page lays the list out first
        QCoreApplication::processEvents();
    const QRect button = list.buttonRect(row, id);
    ASSERT_FALSE(button.isEmpty()) << "row " << row << " shows no button " << id;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, button.center());
}

// The row's buttons as a screen reader finds them under the row's item: "name;" each, a
// disabled one after "-", anything but a push button as "?".
inline std::string accessibleRowButtons(RowListView& list, int row)
{
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&list)->child(row);
    if (item == nullptr)
        return "no row";
    std::string shown;
    for (int i = 0; i < item->childCount(); ++i) {
        QAccessibleInterface* button = item->child(i);
        if (button->role() != QAccessible::PushButton)
            shown += "?";
        shown += (button->state().disabled ? "-" : "") + button->text(QAccessible::Name).toStdString() + ";";
    }
    return shown;
}

// Presses the button `name` of the row that reads `text` with its accessible press action, as
// a screen reader does.
inline void pressAccessibleRowButton(RowListView& list, const QString& text, const QString& name)
{
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list);
    for (int row = 0; row < view->childCount(); ++row) {
        QAccessibleInterface* item = view->child(row);
        if (item->text(QAccessible::Name) != text)
            continue;
        for (int i = 0; i < item->childCount(); ++i)
            if (QAccessibleInterface* button = item->child(i); button->text(QAccessible::Name) == name) {
                ASSERT_NE(button->actionInterface(), nullptr);
                button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                return;
            }
    }
    ADD_FAILURE() << "no row " << text.toStdString() << " with a button " << name.toStdString();
}

} // namespace quillon::test
