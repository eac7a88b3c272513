#pragma once
// The fieldnorm code: a field's token count in one document squeezed into one byte (the fieldnorm id). Ids are exact
// up to 40; above, the step between neighbours starts at 2 and doubles every 8 entries, so the relative error stays
// below ~12% over the whole u32 range. BM25 and the postings' block-max data use the id.
//
// FIELD_NORMS_TABLE[i] is the smallest count whose id is i: i for i <= 40, then with k = (i - 41) / 8 and
// j = (i - 41) % 8, 24 + (9 + j) * 2^(k + 1). The table is part of the file format: ids are stored on disk.
#include <array>
#include <cstdint>

namespace fendra {

namespace detail {
consteval std::array<std::uint32_t, 256> make_field_norms_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        if (i <= 40) {
            table[i] = i;
        } else {
            const std::uint32_t k = (i - 41) / 8;
            const std::uint32_t j = (i - 41) % 8;
            table[i] = 24 + (9 + j) * (std::uint32_t{1} << (k + 1));
        }
    }
    return table;
}
}  // namespace detail

inline constexpr std::array<std::uint32_t, 256> kFieldNormsTable = detail::make_field_norms_table();
static_assert(kFieldNormsTable[41] == 42 && kFieldNormsTable[48] == 56 && kFieldNormsTable[49] == 60);
static_assert(kFieldNormsTable[128] == 32792 && kFieldNormsTable[254] == 1879048216u);
static_assert(kFieldNormsTable[255] == 2013265944u);

[[nodiscard]] constexpr std::uint32_t id_to_fieldnorm(std::uint8_t id) noexcept { return kFieldNormsTable[id]; }

// The largest id whose table entry is at most `count` (branch-free binary search over the 256 entries).
[[nodiscard]] constexpr std::uint8_t fieldnorm_to_id(std::uint32_t count) noexcept {
    std::uint32_t pos = 0;
    for (std::uint32_t step = 128; step > 0; step >>= 1)
        pos += kFieldNormsTable[pos + step] <= count ? step : 0;
    return static_cast<std::uint8_t>(pos);
}

}  // namespace fendra
