#pragma once
// Dictionary encoding of text and byte columns. While a segment is recorded each distinct value of a column gets an
// unordered id (first seen, first numbered); when the column is written its values are sorted bytewise into a
// value-less sorted string table, and a value's term ordinal is its position there. The column then stores
// ordinals, so ordinal order is the values' byte order.
//
// Column bytes of a Str or Bytes column (format.hpp):
//   dictionary        D bytes, the table
//   ordinal column    [column index][u64 values: term ordinals][u32 index length]
//   D                 u32
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fendra-columnar/src/column.hpp"
#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-sstable/src/dictionary.hpp"
#include "fendra-sstable/src/value.hpp"

namespace fendra::columnar {

using TermDictionary = sstable::Dictionary<sstable::VoidValueReader>;

// The term ordinal of every unordered id.
struct TermIdMapping {
    std::vector<std::uint32_t> ordinals;
    [[nodiscard]] std::uint32_t to_ord(std::uint32_t unordered_id) const;  // a fault for an id outside the mapping
    [[nodiscard]] std::size_t size() const noexcept { return ordinals.size(); }
};

// A value with its unordered id; ids are dense (0 .. n - 1), values distinct.
struct DictionaryEntry {
    std::span<const std::uint8_t> value;
    std::uint32_t unordered_id = 0;
};

// Sorts the entries bytewise (they are sorted in place), appends the table of their values to out, and returns
// the mapping. Only an I/O error of the table writer can fail it; out is in memory, so none arises today.
[[nodiscard]] IoResult<TermIdMapping> serialize_dictionary(std::vector<DictionaryEntry>& entries,
                                                           std::vector<std::uint8_t>& out);

// A Str or Bytes column opened: its dictionary (shared) and the column of u64 term ordinals.
struct DictionaryColumn {
    TermDictionary dictionary;
    Column<std::uint64_t> ordinals;

    [[nodiscard]] std::uint64_t num_terms() const noexcept { return dictionary.num_terms(); }
    // The term of an ordinal into out; false when the ordinal is not in the dictionary.
    [[nodiscard]] IoResult<bool> ord_to_term(std::uint64_t ordinal, std::vector<std::uint8_t>& out) const {
        return dictionary.ord_to_term(ordinal, out);
    }
    [[nodiscard]] IoResult<std::optional<std::uint64_t>> term_ord(std::span<const std::uint8_t> term) const {
        return dictionary.term_ord(term);
    }
};

// Splits a Str or Bytes column's bytes and opens both parts. Invalid data when the column is shorter than its length
// field or the dictionary length points past it; errors of the table and of the ordinal column pass through.
[[nodiscard]] IoResult<DictionaryColumn> open_dictionary_column(const FileSlice& column);

}  // namespace fendra::columnar
