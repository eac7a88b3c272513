// Opens arbitrary bytes as column values of every u64-based type and, when they open, reads every row through
// every operation: nothing may read outside the bytes.
#include <cstdint>
#include <vector>

#include "fendra-columnar/src/column_values/typed_column.hpp"

namespace {

using namespace fendra;
using namespace fendra::columnar;

template <typename T>
void exercise(const SharedBytes& bytes) {
    auto opened = open_column_values<T>(bytes);
    if (!opened) return;
    const auto& c = **opened;
    const std::uint32_t n = c.val_count();
    const std::uint32_t limit = n < 4096 ? n : 4096;
    volatile std::uint64_t sink = 0;
    for (std::uint32_t r = 0; r < limit; ++r) sink = sink + static_cast<std::uint64_t>(c.get_val(r) ? 1 : 0);
    if (n > 0) {
        sink = sink + static_cast<std::uint64_t>(c.get_val(n - 1) ? 1 : 0);
        std::vector<std::uint32_t> idx = {0, n - 1, n / 2};
        T out[3] = {};  // not std::vector: vector<bool> has no span
        c.get_val_batch(idx, out);
    }
    std::vector<std::uint32_t> rows;
    c.row_ids_in_value_range(c.min_val(), c.max_val(), 0, limit, rows);
    auto it = c.iter_vals();
    for (std::uint32_t k = 0; k < limit && it->next(); ++k) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = SharedBytes::copy_of(std::span<const std::uint8_t>(data, size));
    exercise<std::uint64_t>(bytes);
    exercise<std::int64_t>(bytes);
    exercise<double>(bytes);
    exercise<bool>(bytes);
    exercise<std::uint32_t>(bytes);
    return 0;
}
