#pragma once

#include <algorithm>
#include <cstddef>
#include <map>

namespace quillon {

// Keeps a table of addresses bounded: the entries that ran out are swept once the table has
// doubled since the last sweep, so the work per insertion stays constant on average and a flood
// of new addresses cannot grow it without bound.
class DoublingSweep {
public:
    // Call after each insertion into `table`; drops the entries for which `ranOut` holds when a
    // sweep is due.
    template <typename Key, typename Value, typename RanOut>
    void afterInsert(std::map<Key, Value>& table, RanOut ranOut)
    {
        if (table.size() < m_sweepAt)
            return;
        std::erase_if(table, ranOut);
        m_sweepAt = std::max(kMinSize, 2 * table.size());
    }

private:
    static constexpr size_t kMinSize = 64;
    size_t m_sweepAt = kMinSize;
};

} // namespace quillon
