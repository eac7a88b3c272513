#pragma once
// Reading the compact-space values written by compact_space_writer.hpp (layout there), through two views of one
// decompressor: the IPv6 addresses themselves, or the bare codes as u64 (where a column must be read as u64).
//
// Opening reads only the footer and checks it against the bytes: the footer length, the code width (1..32), that the
// ranges ascend without overlap or 128-bit overflow and number fewer than 2^32 codes, that the minimum and maximum are
// covered, and that the codes of every value lie before the footer. Any mismatch is invalid data, so a read of any row
// below val_count stays inside the bytes. A code that corrupt data holds outside the codes in use still reads as some
// address inside the covered ranges' arithmetic, never out of bounds.
#include <cstdint>
#include <vector>

#include "fendra-bitpacker/src/bitpacker.hpp"
#include "fendra-columnar/src/column_values/column_values.hpp"
#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_writer.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra::columnar {

// The IP-address view: value row -> address; range queries map only their two bounds to codes and scan codes in bulk.
class CompactSpaceDecompressor final : public ColumnValuesBase<CompactSpaceDecompressor, Ipv6Addr> {
public:
    // bytes: from the first byte of the codes to the end of the footer length (fields 3 to 11).
    [[nodiscard]] static IoResult<CompactSpaceDecompressor> open(SharedBytes bytes);

    [[nodiscard]] std::uint32_t code(std::uint32_t row) const noexcept {
        return static_cast<std::uint32_t>(m_bits.get(row, m_data.as_span()));
    }
    // Code 0 has no range; only corrupt codes hold it. It reads as the first covered value.
    [[nodiscard]] u128 value_of_code(std::uint32_t code) const noexcept {
        const CompactSpace& space = m_params.compact_space;
        return compact_space_compact_to_u128(space, code).value_or(space.ranges.front().start);
    }

    [[nodiscard]] Ipv6Addr get_val(std::uint32_t row) const final { return ip_from_u128(value_of_code(code(row))); }
    void row_ids_in_value_range(Ipv6Addr low, Ipv6Addr high, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions) const final {
        rows_in_u128_range(ip_to_u128(low), ip_to_u128(high), start, end, positions);
    }
    [[nodiscard]] Ipv6Addr min_val() const final { return ip_from_u128(m_params.min_value); }
    [[nodiscard]] Ipv6Addr max_val() const final { return ip_from_u128(m_params.max_value); }
    [[nodiscard]] std::uint32_t val_count() const final { return m_params.num_values; }

    // The rows of [start, min(end, val_count)) whose value lies in [low, high]. Replaces positions with them, except
    // when no covered value lies in the range (high below low, or both bounds in one gap): positions is untouched then.
    void rows_in_u128_range(u128 low, u128 high, std::uint32_t start, std::uint32_t end,
                            std::vector<std::uint32_t>& positions) const;
    // Replaces positions with the rows of [start, min(end, val_count)) whose code lies in [from, to].
    void rows_in_code_range(std::uint32_t from, std::uint32_t to, std::uint32_t start, std::uint32_t end,
                            std::vector<std::uint32_t>& positions) const;

    [[nodiscard]] const CompactSpaceParams& params() const noexcept { return m_params; }
    [[nodiscard]] std::uint32_t min_code() const noexcept { return m_min_code; }
    [[nodiscard]] std::uint32_t max_code() const noexcept { return m_max_code; }
    [[nodiscard]] std::uint32_t amplitude() const noexcept { return m_amplitude; }

private:
    SharedBytes m_data;  // codes and footer: the footer is what lets the last codes load 8 bytes at once
    CompactSpaceParams m_params;
    bitpacker::BitUnpacker m_bits{1};
    std::uint32_t m_min_code = 0;
    std::uint32_t m_max_code = 0;
    std::uint32_t m_amplitude = 0;
};

// The code view: value row -> its stored code. Range bounds are codes; the range is cut to the codes in use
// (1..amplitude), so a lower bound of 0 or an upper bound past 2^32 - 1 keeps its plain meaning.
class CompactCodeView final : public ColumnValuesBase<CompactCodeView, std::uint64_t> {
public:
    explicit CompactCodeView(CompactSpaceDecompressor decompressor) noexcept : m_d(std::move(decompressor)) {}

    [[nodiscard]] std::uint64_t get_val(std::uint32_t row) const final { return m_d.code(row); }
    void row_ids_in_value_range(std::uint64_t low, std::uint64_t high, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions) const final;
    [[nodiscard]] std::uint64_t min_val() const final { return m_d.min_code(); }
    [[nodiscard]] std::uint64_t max_val() const final { return m_d.max_code(); }
    [[nodiscard]] std::uint32_t val_count() const final { return m_d.val_count(); }
    [[nodiscard]] const CompactSpaceDecompressor& decompressor() const noexcept { return m_d; }

private:
    CompactSpaceDecompressor m_d;
};

[[nodiscard]] inline IoResult<CompactSpaceDecompressor> compact_space_decompressor_open(SharedBytes bytes) {
    return CompactSpaceDecompressor::open(std::move(bytes));
}

// Opens the values part of an IpAddr column (fields 1 to 11) as one of the two views: T = Ipv6Addr for the addresses,
// T = std::uint64_t for the codes. Errors: an unterminated leading VInt (invalid data "Reach end of buffer while
// reading VInt"), no codec byte (unexpected end "failed to fill whole buffer"), a codec other than 1 (invalid data
// "Unknown code `{code}.`"), then those of the footer.
template <typename T>
[[nodiscard]] IoResult<ColumnValuesPtr<T>> open_compact_space_values(SharedBytes bytes);

}  // namespace fendra::columnar
