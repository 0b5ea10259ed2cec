#pragma once

#include "ui/mac_tab.h"

#include <QAbstractButton>
#include <QWidget>

#include <map>
#include <optional>

namespace quillon {

// One page of the sidebar: its symbol and title.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(MacTab tab, QWidget* parent = nullptr);

    MacTab tab() const { return m_tab; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }

    // The modifiers held when the click now reported began; none for a click of the keys or a
    // screen reader's press.
    Qt::KeyboardModifiers clickModifiers() const { return m_clickModifiers; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MacTab m_tab;
    bool m_selected = false;
    Qt::KeyboardModifiers m_clickModifiers;
};

// The main window's page list. Rows in the sidebar's order; "Party room" only while shown.
// Clicking a row selects its page; Control-clicking the selected row clears the selection.
class SidebarList : public QWidget {
    Q_OBJECT
public:
    explicit SidebarList(QWidget* parent = nullptr);

    void setSelection(std::optional<MacTab> tab);
    void setRoomShown(bool shown);
    // The titles of the rows shown, top to bottom.
    QStringList shownTitles() const;
    SidebarRow* row(MacTab tab) const { return m_rows.at(tab); }

signals:
    void selectionChanged(std::optional<MacTab> tab);

private:
    std::map<MacTab, SidebarRow*> m_rows;
};

} // namespace quillon
