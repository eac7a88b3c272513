#include "fendra-columnar/src/column_index/column_index.hpp"

#include <string>

#include "fendra-columnar/src/column_values/typed_column.hpp"
#include "fendra-columnar/src/column_values/u64_based/serialize.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};

std::uint32_t ColumnIndex::num_docs(std::uint32_t full_value_count) const noexcept {
    return std::visit(Overload{
                          [](const Empty& e) { return e.num_docs; },
                          [&](const Full&) { return full_value_count; },
                          [](const OptionalIndex& o) { return o.num_rows(); },
                          [](const MultiValueIndex& m) { return m.num_docs(); },
                      },
                      m_v);
}

RowRange ColumnIndex::value_row_range(std::uint32_t doc) const {
    return std::visit(Overload{
                          [](const Empty&) { return RowRange{}; },
                          [&](const Full&) { return RowRange{doc, doc + 1}; },
                          [&](const OptionalIndex& o) {
                              const auto r = o.rank_if_exists(doc);
                              return r ? RowRange{*r, *r + 1} : RowRange{};
                          },
                          [&](const MultiValueIndex& m) {
                              const auto& s = *m.start_index_column;
                              return RowRange{s.get_val(doc), s.get_val(doc + 1)};
                          },
                      },
                      m_v);
}

RowRange ColumnIndex::docid_range_to_rowids(RowRange docs) const {
    return std::visit(Overload{
                          [](const Empty&) { return RowRange{}; },
                          [&](const Full&) { return docs; },
                          [&](const OptionalIndex& o) { return RowRange{o.rank(docs.start), o.rank(docs.end)}; },
                          [&](const MultiValueIndex& m) {
                              const auto& s = *m.start_index_column;
                              const std::uint32_t count = s.val_count();
                              if (count == 0) return RowRange{};
                              const std::uint32_t n = count - 1 == 0 ? 1 : count - 1;
                              // The end doc is clamped to the last doc and the range runs through it.
                              std::uint32_t end = std::min(docs.end, n - 1) + 1;
                              if (end >= count) end = count - 1;
                              const std::uint32_t start = std::min(docs.start, end);
                              return RowRange{s.get_val(start), s.get_val(end)};
                          },
                      },
                      m_v);
}

void ColumnIndex::select_batch_in_place(std::uint32_t docid_start, std::vector<std::uint32_t>& ranks) const {
    std::visit(Overload{
                   [&](const Empty&) { ranks.clear(); },
                   [](const Full&) {},
                   [&](const OptionalIndex& o) {
                       OptionalSelectCursor cursor = o.select_cursor();
                       for (auto& r : ranks) r = cursor.select(r);
                   },
                   [&](const MultiValueIndex& m) {
                       if (ranks.empty()) return;
                       const auto& s = *m.start_index_column;
                       FENDRA_CHECK(s.get_val(docid_start) <= ranks[0],
                                    "assertion failed: self.start_index_column.get_val(docid_start) <= ranks[0]");
                       const std::uint32_t last_doc = m.num_docs();
                       std::uint32_t doc = docid_start;
                       std::size_t out = 0;
                       for (std::size_t i = 0; i < ranks.size(); ++i) {
                           const std::uint32_t element = ranks[i];
                           while (doc < last_doc && s.get_val(doc + 1) <= element) ++doc;
                           if (out == 0 || ranks[out - 1] != doc) ranks[out++] = doc;
                       }
                       ranks.resize(out);
                   },
               },
               m_v);
}

namespace {

// The offsets of a bit-packed codec of width 0: every row holds min_value, read as a row id (its low 32 bits).
bool constant_offsets_ascend(const ColumnStats& stats) noexcept {
    return static_cast<std::uint32_t>(stats.min_value) == 0;
}

// The offsets of a line with zero-width residuals over n >= 1 rows: v(r) = low 32 bits of intercept + linear_part(r).
// With the intercept's low 32 bits 0 (v(0) = 0), v(r) is bits 32..63 of x(r) = slope * r mod 2^64, and x(r) =
// x(r - 1) + slope, wrapping. Between wraps x grows, and so v never falls. At a wrap x falls by t = 2^64 - slope, and
// v keeps its value only when t < 2^32 and x(r - 1)'s low 32 bits are at least t. So:
//   - no wrap over the rows (slope * (n - 1) < 2^64): ascending;
//   - a wrap with t >= 2^32: v falls there;
//   - t < 2^32: x(r) = 2^64 - t * r for r >= 1, so v(r) = 2^32 - ceil(t * r / 2^32), which stays 2^32 - 1 (v(1)) up
//     to the last row exactly when t * (n - 1) <= 2^32.
bool zero_width_line_offsets_ascend(const Line& line, std::uint32_t n) noexcept {
    if (static_cast<std::uint32_t>(line.intercept) != 0) return false;
    const u128 last = static_cast<u128>(n - 1);
    if (static_cast<u128>(line.slope) * last <= ~std::uint64_t{0}) return true;
    const std::uint64_t t = std::uint64_t{0} - line.slope;
    constexpr std::uint64_t kTwo32 = std::uint64_t{1} << 32;
    if (t >= kTwo32) return false;
    return static_cast<u128>(t) * last <= kTwo32;
}

}  // namespace

StartOffsetsCheck check_start_offsets(const ColumnValues<std::uint32_t>& starts) {
    const std::uint32_t n = starts.val_count();
    if (n == 0) return {true, 0};
    if (const auto* packed = dynamic_cast<const CodecColumn<BitpackedReader, std::uint32_t>*>(&starts)) {
        if (packed->reader().bits().num_bits() == 0) return {constant_offsets_ascend(packed->reader().stats()), 0};
    }
    if (const auto* linear = dynamic_cast<const CodecColumn<LinearReader, std::uint32_t>*>(&starts)) {
        if (linear->reader().bits().num_bits() == 0) return {zero_width_line_offsets_ascend(linear->reader().line(), n), 0};
    }
    StartOffsetsCheck check{true, 0};
    auto it = starts.iter_vals();
    std::uint32_t previous = 0;
    while (auto v = it->next()) {
        const bool first = check.values_read == 0;
        ++check.values_read;
        if ((first && *v != 0) || *v < previous) {
            check.ascending_from_zero = false;
            return check;
        }
        previous = *v;
    }
    return check;
}

IoResult<ColumnIndex> open_column_index(SharedBytes bytes) {
    if (bytes.is_empty()) {
        return std::unexpected(IoError::unexpected_eof("Failed to deserialize column index. Empty buffer."));
    }
    const std::uint8_t code = bytes[0];
    SharedBytes payload = bytes.slice_from(1);
    switch (code) {
        case 0: return IoResult<ColumnIndex>(std::in_place, ColumnIndex::Full{});
        case 1: return ColumnIndex(TRY(OptionalIndex::open(std::move(payload))));
        case 2: {
            auto starts = TRY(open_column_values<std::uint32_t>(std::move(payload)));
            // Start offsets must be readable as one entry per doc plus the end: an empty list covers nothing.
            if (starts->val_count() == 0) {
                return std::unexpected(IoError::invalid_data("multivalued index: no start offsets"));
            }
            // Doc-to-row lookups assume offsets from 0 that never fall; a file that breaks this is refused here
            // rather than handing out row ranges that run backwards.
            if (!check_start_offsets(*starts).ascending_from_zero) {
                return std::unexpected(IoError::invalid_data("multivalued index: start offsets not ascending from 0"));
            }
            return ColumnIndex(MultiValueIndex{std::move(starts)});
        }
        default: return std::unexpected(IoError::invalid_data("Invalid data"));
    }
}

IoResult<void> serialize_multivalued_index(std::span<const std::uint32_t> start_offsets, std::vector<std::uint8_t>& out) {
    return serialize_u64_column_values(pass_over(start_offsets), kRowIdCodecs, out);
}

}  // namespace fendra::columnar
