#pragma once
// The sort field of an index sorted by a field, as a merge reads it: each document's first value in the field's
// fast column as an order-preserving unsigned 64-bit number (a document without a value reads 0, the smallest
// key), with the minimum and maximum of the column's stored values.
#include <cstdint>
#include <string_view>

#include "fendra-columnar/src/column.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/error/fendra_error.hpp"

namespace fendra::indexer {

class SortAccessor {
public:
    // The first column of the field's name that reads as u64 values. A name the schema lacks: its field-not-found
    // error; no such column: SchemaError whose message is the field name.
    [[nodiscard]] static FendraResult<SortAccessor> open(const SegmentReader& reader, std::string_view field_name);

    [[nodiscard]] std::uint64_t get(std::uint32_t doc) const { return m_column.first(doc).value_or(0); }
    // Of the stored values only (what orders the readers of a merge).
    [[nodiscard]] std::uint64_t min_value() const noexcept { return m_min; }
    [[nodiscard]] std::uint64_t max_value() const noexcept { return m_max; }
    // The range of the keys the documents read, counting the 0 of an alive document without a value: what decides
    // whether the readers can simply be concatenated. Judged on the stored values alone, a reader with such a
    // document could be appended after a reader of higher values, and the merged segment would not be sorted.
    [[nodiscard]] std::uint64_t min_key() const noexcept { return m_missing ? 0 : m_min; }
    [[nodiscard]] std::uint64_t max_key() const noexcept { return m_max; }

private:
    SortAccessor(columnar::Column<std::uint64_t> column, std::uint64_t min, std::uint64_t max, bool missing)
        : m_column(std::move(column)), m_min(min), m_max(max), m_missing(missing) {}

    columnar::Column<std::uint64_t> m_column;
    std::uint64_t m_min;
    std::uint64_t m_max;
    bool m_missing;
};

}  // namespace fendra::indexer
