/*
 * Builds finished tables in memory for tests, from models whose map order supplies the keys in the
 * increasing order the writer demands, and reads numbers back from a table's tail.
 */
#pragma once
// Whole tables built through SSTableWriter from a std::map model, and their opened dictionaries.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/dictionary.hpp"
#include "fendra-sstable/src/writer.hpp"
#include "fendra-sstable/tests/block_fixture.hpp"

namespace fendra::sstable::testing {

using Bytes = std::vector<std::uint8_t>;

template <typename ValueWriter, typename Value>
Bytes build_table(const std::map<std::string, Value>& model) {
    VecSink sink;
    SSTableWriter<ValueWriter> writer(sink);
    for (const auto& [key, value] : model) MUST(writer.insert(bytes_of(key), value));
    MUST(std::move(writer).finish());
    return sink.take();
}

inline std::map<std::string, NoValue> keys_only(const std::map<std::string, ByteRange>& model) {
    std::map<std::string, NoValue> out;
    for (const auto& entry : model) out.emplace(entry.first, NoValue{});
    return out;
}

inline std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// `from_end` counts from the table's end back to the field's first byte: in the 20-byte footer, 20
// reads the index offset and 12 the term count. The table must be at least that long.
inline std::uint64_t footer_u64(const Bytes& table, std::size_t from_end) {
    return load_u64_le(table.data() + table.size() - from_end);
}

}  // namespace fendra::sstable::testing
