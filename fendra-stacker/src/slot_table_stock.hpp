#pragma once
// SlotTableStock: cleared hash tables kept for the next map of the same size. A segment writer's term table is
// a few MiB of which a small segment writes a few runs; taking the previous segment's table, cleared run by run,
// spares the kernel zeroing fresh pages for every segment. Safe from any thread (the workers of one index writer
// share one stock).
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "fendra-stacker/src/shared_arena_hashmap.hpp"

namespace fendra::stacker {

class SlotTableStock {
public:
    // Holds at most `max_idle` tables; one more given back is freed.
    explicit SlotTableStock(std::size_t max_idle) : m_max_idle(max_idle) {}

    // An idle table of exactly `len` slots, or none.
    [[nodiscard]] std::optional<SlotTable> take(std::size_t len);
    // `table` must be empty (SharedArenaHashMap::take_table clears it).
    void give(SlotTable table);

    [[nodiscard]] std::size_t idle_count() const;

private:
    mutable std::mutex m_mutex;
    std::size_t m_max_idle;
    std::vector<SlotTable> m_idle;
};

}  // namespace fendra::stacker
