/*
 * Turns a pair of bounds into a constant-score scan of one segment's column. Both scorer methods
 * take the same steps: open the column, let inclusive_range fit the bounds to the column's minimum
 * and maximum, then hand the column and the closed range to a ColumnRangeDocSet. A missing column
 * or an empty range ends in an EmptyScorer, while a failed open is passed on as an error. The
 * explain methods run the scorer again through explain_constant_match.
 */
#include "fendra/src/query/range_query/fast_field_range_weight.hpp"

#include <array>
#include <limits>
#include <optional>

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/constant_scorer.hpp"
#include "fendra/src/query/range_query/column_range_doc_set.hpp"
#include "fendra/src/query/range_query/range_weight.hpp"

namespace fendra {

namespace {

// The inclusive [start, end] a pair of bounds leaves of a column's [min, max]; none when it is empty. The start is
// raised to the minimum; the end is left above the maximum, where the column holds nothing anyway.
template <typename N>
std::optional<std::pair<N, N>> inclusive_range(const Bound<N>& lower, const Bound<N>& upper, N min, N max) {
    // For a column holding 10 to 50, Excluded 4 and Excluded 21 give start 5, raised to 10, and
    // end 20, so [10, 20].
    N start = min;
    switch (lower.kind) {
        case BoundKind::Included: start = lower.value; break;
        case BoundKind::Excluded:
            // Nothing lies above the largest value, and adding 1 to it would wrap to 0 and open
            // the range to the column's minimum.
            if (lower.value == static_cast<N>(~N{0})) return std::nullopt;
            start = lower.value + 1;
            break;
        case BoundKind::Unbounded: break;
    }
    if (start < min) start = min;
    N end = max;
    switch (upper.kind) {
        case BoundKind::Included: end = upper.value; break;
        case BoundKind::Excluded:
            // Nothing lies below 0 either, and 0 - 1 would wrap to the largest value.
            if (upper.value == 0) return std::nullopt;
            end = upper.value - 1;
            break;
        case BoundKind::Unbounded: break;
    }
    // Catches crossed bounds, and a start past the maximum under an open upper end: 10 to 50 with
    // lower Included 60 leaves end 50 below start 60.
    if (end < start) return std::nullopt;
    return std::pair{start, end};
}

}  // namespace

FendraResult<std::unique_ptr<Scorer>> FastFieldRangeWeight::scorer(const SegmentReader& reader, float boost) const {
    const fastfield::FastFieldReaders* fast = reader.fast_fields();
    if (fast == nullptr) return std::make_unique<EmptyScorer>();
    static constexpr std::array kAccepted = {columnar::ColumnType::U64, columnar::ColumnType::I64,
                                             columnar::ColumnType::F64, columnar::ColumnType::Bool,
                                             columnar::ColumnType::DateTime};
    auto opened = TRY(fast->open_lenient_u64_column(m_field, std::span<const columnar::ColumnType>(kAccepted)));
    if (!opened) return std::make_unique<EmptyScorer>();
    columnar::Column<std::uint64_t>& column = opened->first;
    const auto range = inclusive_range(m_lower, m_upper, column.values()->min_val(), column.values()->max_val());
    if (!range) return std::make_unique<EmptyScorer>();
    // The range has to be worked out before this point, since the column is moved into the doc set
    // here.
    return std::make_unique<ConstantScorer<ColumnRangeDocSet<std::uint64_t>>>(
        ColumnRangeDocSet<std::uint64_t>(range->first, range->second, std::move(column)), boost);
}

FendraResult<Explanation> FastFieldRangeWeight::explain(const SegmentReader& reader, DocId doc) const {
    return explain_constant_match(*this, reader, doc, "Const");
}

FendraResult<std::unique_ptr<Scorer>> IpColumnRangeWeight::scorer(const SegmentReader& reader, float boost) const {
    const fastfield::FastFieldReaders* fast = reader.fast_fields();
    if (fast == nullptr) return std::make_unique<EmptyScorer>();
    auto column = TRY(fast->open_ip_column(m_field));
    if (!column) return std::make_unique<EmptyScorer>();
    // Addresses become 128-bit numbers so that the step of 1 past an excluded bound works on them;
    // the result is turned back into addresses for the scan.
    const auto range = inclusive_range<u128>(m_lower, m_upper, columnar::ip_to_u128(column->values()->min_val()),
                                             columnar::ip_to_u128(column->values()->max_val()));
    if (!range) return std::make_unique<EmptyScorer>();
    return std::make_unique<ConstantScorer<ColumnRangeDocSet<columnar::Ipv6Addr>>>(
        ColumnRangeDocSet<columnar::Ipv6Addr>(columnar::ip_from_u128(range->first),
                                              columnar::ip_from_u128(range->second), std::move(*column)),
        boost);
}

FendraResult<Explanation> IpColumnRangeWeight::explain(const SegmentReader& reader, DocId doc) const {
    return explain_constant_match(*this, reader, doc, "Const");
}

}  // namespace fendra
