#pragma once

#include <QAbstractListModel>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillon {

// The rows of an item view, one per key, in the order of a model's list. A row is a value that
// says what its line shows: `std::string key() const` names it, `QString text() const` is what
// a person reads on it (the display and accessible text), and `==` tells an unchanged row.
// sync() tells the view what came, went or changed, in time linear in the list, so a list of
// hundreds updates without a reset; only a reordering of kept rows resets it.
template <typename Row>
class KeyedListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_rows[static_cast<size_t>(index.row())].text();
        return {};
    }

    const Row& row(int index) const { return m_rows.at(static_cast<size_t>(index)); }
    const std::vector<Row>& rows() const { return m_rows; }

    void sync(std::vector<Row> rows)
    {
        std::unordered_map<std::string, size_t> wanted;
        wanted.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            wanted.emplace(rows[i].key(), i);
        if (wanted.size() != rows.size()) { // keys must name one row each
            reset(std::move(rows));
            return;
        }
        removeGone(wanted);
        // What stays must keep its order; rows that only come and go never reset the view.
        size_t last = 0;
        for (const Row& kept : m_rows) {
            const size_t at = wanted.at(kept.key());
            if (at < last) {
                reset(std::move(rows));
                return;
            }
            last = at;
        }
        insertAndUpdate(std::move(rows));
    }

private:
    void reset(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    // From the end, one signal per run of rows that left.
    void removeGone(const std::unordered_map<std::string, size_t>& wanted)
    {
        for (size_t end = m_rows.size(); end > 0;) {
            if (wanted.count(m_rows[end - 1].key())) {
                --end;
                continue;
            }
            size_t first = end - 1;
            while (first > 0 && !wanted.count(m_rows[first - 1].key()))
                --first;
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
                         m_rows.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
            end = first;
        }
    }

    // The kept rows are now `rows` in order with gaps: fills each gap with one signal, and
    // tells of changed rows one run at a time.
    void insertAndUpdate(std::vector<Row> rows)
    {
        int changedFirst = -1;
        const auto flushChanged = [&](size_t upTo) {
            if (changedFirst < 0)
                return;
            emit dataChanged(index(changedFirst), index(static_cast<int>(upTo) - 1));
            changedFirst = -1;
        };
        for (size_t i = 0; i < rows.size();) {
            if (i < m_rows.size() && m_rows[i].key() == rows[i].key()) {
                if (!(m_rows[i] == rows[i])) {
                    m_rows[i] = std::move(rows[i]);
                    if (changedFirst < 0)
                        changedFirst = static_cast<int>(i);
                } else {
                    flushChanged(i);
                }
                ++i;
                continue;
            }
            flushChanged(i);
            size_t end = i;
            while (end < rows.size() && !(i < m_rows.size() && rows[end].key() == m_rows[i].key()))
                ++end;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i),
                          std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(i)),
                          std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
            endInsertRows();
            i = end;
        }
        flushChanged(m_rows.size());
    }

    std::vector<Row> m_rows;
};

} // namespace quillon
