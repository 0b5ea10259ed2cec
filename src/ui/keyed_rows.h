#pragma once

#include <QBoxLayout>
#include <QWidget>

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillon {

// One row widget per key in a box layout, in the order of a model's list: a row keeps its widget
// while others come, go or move, and gets each new value of its item. A row whose item left goes
// at once and is deleted once the event that removed it (its own button's click) is over.
template <typename Row>
class KeyedRows {
public:
    explicit KeyedRows(QBoxLayout* layout) : m_layout(layout) {}

    // `key(item)` names an item's row, `make(item)` makes a new row, `update(row, item)` shows
    // an item's new value.
    template <typename Item, typename Key, typename Make, typename Update>
    void sync(const std::vector<Item>& items, Key key, Make make, Update update)
    {
        std::unordered_set<std::string> listed;
        listed.reserve(items.size());
        for (const Item& item : items)
            listed.insert(key(item));
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (listed.count(it->first)) {
                ++it;
                continue;
            }
            Row* row = it->second;
            it = m_rows.erase(it);
            m_layout->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
        int index = 0;
        for (const Item& item : items) {
            auto found = m_rows.find(key(item));
            const bool made = found == m_rows.end();
            if (made)
                found = m_rows.emplace(key(item), make(item)).first;
            else
                update(*found->second, item);
            const QLayoutItem* placed = m_layout->itemAt(index);
            if (!placed || placed->widget() != found->second) {
                m_layout->removeWidget(found->second);
                m_layout->insertWidget(index, found->second);
            }
            if (made)
                found->second->show(); // now, not when the layout gets to it
            ++index;
        }
    }

    Row* row(const std::string& key) const
    {
        const auto found = m_rows.find(key);
        return found == m_rows.end() ? nullptr : found->second;
    }

    // In the layout's order.
    std::vector<Row*> rows() const
    {
        std::vector<Row*> rows;
        for (int i = 0; i < m_layout->count(); ++i)
            rows.push_back(static_cast<Row*>(m_layout->itemAt(i)->widget()));
        return rows;
    }

    bool empty() const { return m_rows.empty(); }

private:
    QBoxLayout* m_layout; // owned by its widget
    std::map<std::string, Row*> m_rows; // owned by the Qt parent
};

} // namespace quillon
