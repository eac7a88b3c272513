// Opens arbitrary bytes as compact-space column values through both views, and as whole IpAddr columns, and when they
// open reads rows through every operation and scans value ranges: nothing may read outside the bytes.
#include <cstdint>
#include <vector>

#include "fendra-columnar/src/column.hpp"
#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_reader.hpp"

namespace {

using namespace fendra;
using namespace fendra::columnar;

template <typename T>
void exercise(const ColumnValues<T>& c, T low, T high) {
    const std::uint32_t n = c.val_count();
    const std::uint32_t limit = n < 4096 ? n : 4096;
    volatile std::uint64_t sink = 0;
    for (std::uint32_t r = 0; r < limit; ++r) sink = sink + (c.get_val(r) == low ? 1 : 0);
    if (n > 0) {
        const std::vector<std::uint32_t> idx = {0, n - 1, n / 2};
        std::vector<T> out(idx.size());
        c.get_val_batch(idx, out);
    }
    std::vector<std::uint32_t> rows;
    c.row_ids_in_value_range(c.min_val(), c.max_val(), 0, limit, rows);
    c.row_ids_in_value_range(low, high, limit / 3, limit + 5, rows);
    c.row_ids_in_value_range(high, low, 0, limit, rows);
    auto it = c.iter_vals();
    for (std::uint32_t k = 0; k < limit && it->next(); ++k) {
    }
}

u128 u128_from(const std::uint8_t* p) {
    u128 v = 0;
    for (int i = 0; i < 16; ++i) v = v << 8 | p[i];
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = SharedBytes::copy_of(std::span<const std::uint8_t>(data, size));
    // Range bounds drawn from the input's first bytes, so the fuzzer steers them too.
    const u128 a = size >= 16 ? u128_from(data) : 0;
    const u128 b = size >= 32 ? u128_from(data + 16) : ~u128{0};
    if (auto ips = open_compact_space_values<Ipv6Addr>(bytes)) exercise<Ipv6Addr>(**ips, ip_from_u128(a), ip_from_u128(b));
    if (auto codes = open_compact_space_values<std::uint64_t>(bytes)) {
        exercise<std::uint64_t>(**codes, static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
    }
    if (auto col = open_column<Ipv6Addr>(bytes)) {
        std::vector<std::uint32_t> docs;
        col->docids_in_value_range(ip_from_u128(a), ip_from_u128(b), {0, 64}, docs);
        (void)col->first(0);
    }
    if (auto col = open_ip_column_as_codes(bytes)) {
        std::vector<std::uint32_t> docs;
        col->docids_in_value_range(1, static_cast<std::uint64_t>(b), {0, 64}, docs);
    }
    return 0;
}
