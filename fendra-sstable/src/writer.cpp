/*
 * Holds the parts of table writing that do not depend on the value type: the key order check
 * within a block and the bytes that follow the last block.
 */
#include "fendra-sstable/src/writer.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra::sstable::detail {
namespace {

// "[97, 98]": keys are bytes, not text, in this message.
std::string byte_list(std::span<const std::uint8_t> bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(bytes[i]);
    }
    return out + "]";
}

}  // namespace

void check_increasing(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> key, std::size_t keep) {
    // A key that ends at the shared prefix repeats or shortens the previous one: "a" after "ab"
    // has keep 1 and stops here. This test comes first so that key[keep] stays in range.
    const bool not_greater = keep == key.size() || (keep < previous.size() && previous[keep] >= key[keep]);
    if (not_greater)
        fatal("Keys should be increasing. (" + byte_list(previous) + " > " + byte_list(key) + ")");
}

IoResult<void> write_tail(CountingWriter& out, const SSTableIndexBuilder& index, std::uint64_t num_terms) {
    const std::uint8_t end_marker[4] = {0, 0, 0, 0};
    TRY(out.write(end_marker));
    // Taken between the two writes: the footer must point past the marker, at the index's first
    // byte.
    const std::uint64_t index_offset = out.written();
    const std::uint64_t fst_len = TRY(index.serialize(out));
    std::vector<std::uint8_t> tail;
    append_u64_le(tail, fst_len);
    append_u64_le(tail, index_offset);
    append_u64_le(tail, num_terms);
    append_u32_le(tail, kSSTableVersion);
    TRY(out.write(tail));
    return out.flush();
}

}  // namespace fendra::sstable::detail
