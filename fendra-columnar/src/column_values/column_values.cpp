/*
 * Builds in-memory columns with computed bounds and copies contiguous runs out of them.
 */
#include "fendra-columnar/src/column_values/column_values.hpp"

#include <algorithm>

namespace fendra::columnar {

VecColumn VecColumn::from_values(std::vector<std::uint64_t> values) {
    std::uint64_t min = 0, max = 0;
    if (!values.empty()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        min = *lo;
        max = *hi;
    }
    return VecColumn(std::move(values), min, max);
}

void VecColumn::get_val_run(std::uint64_t start, std::span<std::uint64_t> output) const {
    // Testing start first keeps the subtraction from wrapping; a start equal to the size passes
    // only with an empty output.
    FENDRA_CHECK(start <= m_values.size() && output.size() <= m_values.size() - start, "range end index out of range");
    std::copy_n(m_values.begin() + static_cast<std::ptrdiff_t>(start), output.size(), output.begin());
}

}  // namespace fendra::columnar
