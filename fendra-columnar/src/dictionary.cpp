/*
 * Turns a column's distinct values into a sorted table with an id-to-ordinal mapping, and splits
 * stored column bytes back into table and ordinals. Writing sorts the entries first, because both
 * the table's key order and the ordinals follow from that sort. Opening works from the end, where
 * the table's length is stored, and checks that length before slicing with it.
 */
#include "fendra-columnar/src/dictionary.hpp"

#include <algorithm>
#include <string>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/sink.hpp"
#include "fendra-sstable/src/writer.hpp"

namespace fendra::columnar {

std::uint32_t TermIdMapping::to_ord(std::uint32_t unordered_id) const {
    FENDRA_CHECK(unordered_id < ordinals.size(), "index out of bounds: unordered id outside the term mapping");
    return ordinals[unordered_id];
}

IoResult<TermIdMapping> serialize_dictionary(std::vector<DictionaryEntry>& entries, std::vector<std::uint8_t>& out) {
    // Values are distinct, so the order is fully determined; std::ranges comparison of bytes is unsigned.
    std::sort(entries.begin(), entries.end(), [](const DictionaryEntry& a, const DictionaryEntry& b) {
        return std::ranges::lexicographical_compare(a.value, b.value);
    });
    TermIdMapping mapping;
    // Sized up front because ids arrive in value order, not id order. Ids must be below
    // entries.size(), or the write in the loop lands outside the vector.
    mapping.ordinals.assign(entries.size(), 0);
    sstable::VecAppendSink sink(out);
    sstable::SSTableWriter<sstable::VoidValueWriter> writer(sink);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        TRY(writer.insert(entries[k].value, sstable::NoValue{}));
        // Position k in sorted order is the ordinal: "b" with id 0 and "a" with id 1 give ordinals
        // {1, 0}.
        mapping.ordinals[entries[k].unordered_id] = static_cast<std::uint32_t>(k);
    }
    TRY(std::move(writer).finish());
    return mapping;
}

IoResult<DictionaryColumn> open_dictionary_column(const FileSlice& column) {
    if (column.len() < 4)
        return std::unexpected(IoError::invalid_data("dictionary column: shorter than its dictionary length field"));
    const std::size_t body = column.len() - 4;
    const SharedBytes tail = TRY(column.read_bytes_slice(body, column.len()));
    const std::uint32_t dictionary_len = load_u32_le(tail.data());
    // A length equal to body passes and leaves an empty ordinal part. For a 100-byte column with
    // length 60, body is 96, the table is bytes 0 to 60 and the ordinals are bytes 60 to 96.
    if (dictionary_len > body)
        return std::unexpected(IoError::invalid_data("dictionary column: dictionary length " +
                                                     std::to_string(dictionary_len) + " past the " +
                                                     std::to_string(body) + " bytes before it"));
    TermDictionary dictionary = TRY(TermDictionary::open(column.slice(0, dictionary_len)));
    SharedBytes ordinal_bytes = TRY(column.slice(dictionary_len, body).read_bytes());
    Column<std::uint64_t> ordinals = TRY(open_column<std::uint64_t>(std::move(ordinal_bytes)));
    return DictionaryColumn{std::move(dictionary), std::move(ordinals)};
}

}  // namespace fendra::columnar
