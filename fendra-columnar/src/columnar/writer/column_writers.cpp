/*
 * Records one column's values into its log and hands the log back in row order. Cardinality is
 * tracked as rows arrive and completed at the end, when the segment's row count is known.
 * Reordering splits the log into runs, one per row step, and rebuilds it by new row.
 */
#include "fendra-columnar/src/columnar/writer/column_writers.hpp"

#include <algorithm>

#include "fendra-common/src/fatal.hpp"

namespace fendra::columnar {

void ColumnWriter::record(std::uint32_t row, const EncodedOperation& value, stacker::MemoryArena& arena) {
    // Widened to 64 bits so that adding 1 to the largest row doesn't wrap. After row 4, row 5
    // leaves the cardinality alone, row 7 turns Full into Optional, and row 4 again makes it
    // Multivalued with no new row step.
    const std::uint64_t expected = has_row ? std::uint64_t{last_row} + 1 : 0;
    if (row >= expected) {
        if (row > expected && cardinality == Cardinality::Full) cardinality = Cardinality::Optional;
        last_row = row;
        has_row = true;
        operations.write(arena, encode_new_row(row).span());
    } else {
        cardinality = Cardinality::Multivalued;
    }
    operations.write(arena, value.span());
}

Cardinality ColumnWriter::final_cardinality(std::uint32_t num_rows) const noexcept {
    const std::uint64_t expected = has_row ? std::uint64_t{last_row} + 1 : 0;
    // Values ending at row 2 of 5 leave rows 3 and 4 empty, so Full becomes Optional; Multivalued
    // already allows empty rows.
    if (expected < num_rows && cardinality != Cardinality::Multivalued) return Cardinality::Optional;
    return cardinality;
}

void ColumnWriter::operations_in_row_order(const stacker::MemoryArena& arena,
                                           std::optional<std::span<const std::uint32_t>> old_to_new,
                                           std::vector<std::uint8_t>& buffer) const {
    buffer.clear();
    operations.read_to_end(arena, buffer);
    if (!old_to_new) return;
    // Each run (NewRow and its values) moves as one piece, tagged with its new row; runs are distinct rows, so the
    // sort needs no stability to keep a row's values in order.
    struct Run {
        std::uint32_t new_row;
        std::size_t values_start;
        std::size_t end;
    };
    std::vector<Run> runs;
    std::span<const std::uint8_t> cursor(buffer);
    while (!cursor.empty()) {
        const auto op = column_operation_deserialize(cursor);
        // The cursor is already past the operation, so this is where a row's values start, or
        // where the value just read ends.
        const std::size_t pos = buffer.size() - cursor.size();
        if (op->kind == OperationKind::NewRow) {
            const std::uint32_t old = op->row();
            FENDRA_CHECK(old < old_to_new->size(), "index out of bounds: row past the doc id mapping");
            runs.push_back({(*old_to_new)[old], pos, pos});
        } else {
            FENDRA_CHECK(!runs.empty(), "Invalid op metadata byte");
            runs.back().end = pos;
        }
    }
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.new_row < b.new_row; });
    std::vector<std::uint8_t> sorted;
    sorted.reserve(buffer.size());
    for (const Run& run : runs) {
        // Encoded anew because the length can change with the row: row 0 takes one byte, row 300
        // three.
        const auto head = encode_new_row(run.new_row);
        sorted.insert(sorted.end(), head.span().begin(), head.span().end());
        sorted.insert(sorted.end(), buffer.begin() + static_cast<std::ptrdiff_t>(run.values_start),
                      buffer.begin() + static_cast<std::ptrdiff_t>(std::max(run.end, run.values_start)));
    }
    buffer = std::move(sorted);
}

}  // namespace fendra::columnar
