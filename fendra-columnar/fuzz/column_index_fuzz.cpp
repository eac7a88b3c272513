// Opens arbitrary bytes as a column index and, when they open, asks every kind of question of it: lookups, ranks,
// selects over every non-null row, doc-range conversions.
#include <cstdint>
#include <vector>

#include "fendra-columnar/src/column_index/column_index.hpp"

using namespace fendra;
using namespace fendra::columnar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto opened = open_column_index(SharedBytes::copy_of(std::span<const std::uint8_t>(data, size)));
    if (!opened) return 0;
    const ColumnIndex& idx = *opened;
    const std::uint32_t docs = idx.num_docs(64);
    const std::uint32_t limit = docs < 70000 ? docs : 70000;
    volatile std::uint64_t sink = 0;
    for (std::uint32_t d = 0; d < limit; d += 1 + d / 64) {
        const RowRange r = idx.value_row_range(d);
        sink = sink + r.end - r.start;
    }
    if (const auto* opt = std::get_if<OptionalIndex>(&idx.variant())) {
        for (std::uint32_t row : {0u, 1u, 65535u, 65536u, opt->num_rows(), opt->num_rows() - 1, 0xFFFFFFFFu}) {
            sink = sink + opt->rank(row) + opt->contains(row) + opt->rank_if_exists(row).value_or(0);
        }
        auto cursor = opt->select_cursor();
        const std::uint32_t n = opt->num_non_null_rows();
        // A stride through every block keeps each input fast while still crossing block and word boundaries.
        for (std::uint32_t k = 0; k < n; k += 1 + k / 8) sink = sink + cursor.select(k);
    }
    const RowRange rows = idx.docid_range_to_rowids({0, limit});
    std::vector<std::uint32_t> ranks;
    for (std::uint32_t r = rows.start; r < rows.end && ranks.size() < 200; ++r) ranks.push_back(r);
    if (!std::holds_alternative<ColumnIndex::Full>(idx.variant())) idx.select_batch_in_place(0, ranks);
    return 0;
}
