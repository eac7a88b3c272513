#pragma once
// The column index: maps doc ids to value rows and back. On disk: [cardinality u8][payload]:
//   0 Full         no payload; value row = doc id
//   1 Optional     the optional index (optional_index.hpp)
//   2 Multivalued  the start offsets as u64 column values (num_docs + 1 entries, codec Bitpacked or Linear),
//                  read back as u32 rows
// Empty (no doc has a value) exists only in memory.
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "fendra-columnar/src/column_index/optional_index.hpp"
#include "fendra-columnar/src/column_values/column_values.hpp"

namespace fendra::columnar {

enum class Cardinality : std::uint8_t { Full = 0, Optional = 1, Multivalued = 2 };

struct RowRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

struct MultiValueIndex {
    ColumnValuesPtr<std::uint32_t> start_index_column;
    [[nodiscard]] std::uint32_t num_docs() const noexcept {
        const std::uint32_t n = start_index_column->val_count();
        return n == 0 ? 0 : n - 1;
    }
};

class ColumnIndex {
public:
    struct Empty {
        std::uint32_t num_docs = 0;
    };
    struct Full {};
    using Variant = std::variant<Empty, Full, OptionalIndex, MultiValueIndex>;

    ColumnIndex(Variant v) : m_v(std::move(v)) {}  // NOLINT: implicit from any variant
    // A full index holds nothing: the variant is made in place, not moved from a temporary whose storage no member
    // wrote (which the compiler reports as a read of uninitialized memory).
    ColumnIndex(Full) : m_v(std::in_place_type<Full>) {}  // NOLINT: implicit, as from the variant

    [[nodiscard]] const Variant& variant() const noexcept { return m_v; }
    // full_value_count: the values' count, which is what a Full index covers.
    [[nodiscard]] std::uint32_t num_docs(std::uint32_t full_value_count) const noexcept;
    [[nodiscard]] RowRange value_row_range(std::uint32_t doc) const;
    [[nodiscard]] RowRange docid_range_to_rowids(RowRange docs) const;
    // Rewrites ascending value rows (from docid_range_to_rowids of a range starting at docid_start) into the
    // ascending distinct docs that own them.
    void select_batch_in_place(std::uint32_t docid_start, std::vector<std::uint32_t>& ranks) const;

private:
    Variant m_v;
};

// "Failed to deserialize column index. Empty buffer." for no bytes, "Invalid data" for an unknown cardinality.
[[nodiscard]] IoResult<ColumnIndex> open_column_index(SharedBytes bytes);

// Whether a multivalued index's start offsets begin at 0 and never fall, which its opener requires. Offsets whose codec
// stores no bits per row (a constant, or a line with zero-width residuals) are judged from that formula: their row
// count costs no bytes, so a damaged header can announce billions of rows in a few bytes, and reading them one by one
// would hold the opener for minutes. Stored offsets are read one by one, which costs what their bytes hold.
struct StartOffsetsCheck {
    bool ascending_from_zero = false;
    std::uint64_t values_read = 0;  // offsets decoded to decide: 0 when the formula decided
};
[[nodiscard]] StartOffsetsCheck check_start_offsets(const ColumnValues<std::uint32_t>& starts);

// Appends a multivalued payload (start offsets, num_docs + 1 entries, non-decreasing, from 0).
[[nodiscard]] IoResult<void> serialize_multivalued_index(std::span<const std::uint32_t> start_offsets,
                                                         std::vector<std::uint8_t>& out);

}  // namespace fendra::columnar
