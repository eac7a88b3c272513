/*
 * A mutex-guarded vector of idle tables: give appends while there is room, and take moves out the
 * first of exactly the asked length.
 */
#include "fendra-stacker/src/slot_table_stock.hpp"

#include <utility>

namespace fendra::stacker {

std::optional<SlotTable> SlotTableStock::take(std::size_t len) {
    const std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_idle.size(); ++i) {
        if (m_idle[i].size() != len) continue;
        SlotTable table = std::move(m_idle[i]);
        // The moved-from element owns no slots, so erasing it frees none.
        m_idle.erase(m_idle.begin() + static_cast<std::ptrdiff_t>(i));
        return table;
    }
    return std::nullopt;
}

void SlotTableStock::give(SlotTable table) {
    // Declared before the lock, so destroyed after it: unmapping a surplus table keeps no other
    // thread waiting.
    std::optional<SlotTable> freed;  // released after the lock
    const std::lock_guard lock(m_mutex);
    if (m_idle.size() < m_max_idle) {
        m_idle.push_back(std::move(table));
    } else {
        freed.emplace(std::move(table));
    }
}

std::size_t SlotTableStock::idle_count() const {
    const std::lock_guard lock(m_mutex);
    return m_idle.size();
}

}  // namespace fendra::stacker
