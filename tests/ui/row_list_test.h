#pragma once

#include "ui/row_list_view.h"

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
        shown += (button.face.enabled ? "" : "-") + button.name.toStdString() + ";";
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

} // namespace quillon::test
