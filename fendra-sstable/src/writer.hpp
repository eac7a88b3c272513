#pragma once
// SSTableWriter: writes a sorted string table front to back from keys in strictly increasing byte order, each with
// one value (a byte range for the column directory, none for term dictionaries).
//
// File layout:
//   data blocks      blocks 0 .. n-1 from offset 0 (block.hpp), each closed once its key records pass kBlockLen
//   end marker       u32 0
//   index            the block index (sstable_index_builder.hpp); empty for a table of at most one block
//   transducer len   u64 LE  L, the index transducer's length (0 when the index is empty)
//   footer           kFooterLen = 8 + 8 + 4 bytes:
//                      index offset  u64 LE  the offset just after the end marker
//                      terms         u64 LE  number of keys
//                      version       u32 LE  kSSTableVersion
// A table of no key is 4 + 8 + 20 = 32 bytes.
//
// Keys out of order or repeated are a caller's fault and stop the process: "Keys should be increasing. ([..] >
// [..])" inside a block, "assertion failed: &left[..] < right" against the last key of the previous block. Sink and
// compression errors are returned; the table is then incomplete and must be discarded.
//
//   VecSink sink;
//   SSTableWriter<RangeValueWriter> writer(sink);
//   TRY(writer.insert(as_bytes("title\0\x01"), ByteRange{0, 120}));
//   TRY(std::move(writer).finish());
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/block.hpp"
#include "fendra-sstable/src/delta.hpp"
#include "fendra-sstable/src/sink.hpp"
#include "fendra-sstable/src/sstable_index_builder.hpp"

namespace fendra::sstable {

constexpr std::uint32_t kSSTableVersion = 3;
constexpr std::size_t kFooterLen = 8 + 8 + 4;

namespace detail {
// Stops the process unless `key` sorts after `previous`, a key of the same block (keep is their common prefix).
void check_increasing(std::span<const std::uint8_t> previous, std::span<const std::uint8_t> key, std::size_t keep);
// End marker, index, transducer length and footer.
[[nodiscard]] IoResult<void> write_tail(CountingWriter& out, const SSTableIndexBuilder& index,
                                        std::uint64_t num_terms);
}  // namespace detail

template <typename ValueWriter>
class SSTableWriter {
public:
    explicit SSTableWriter(ByteSink& sink) : m_delta(sink) {}

    [[nodiscard]] IoResult<void> insert(std::span<const std::uint8_t> key, const typename ValueWriter::Value& value) {
        const bool first_of_block = m_block_first_ordinal == m_num_terms;
        if (first_of_block) m_index.shorten_last_key(key);
        const std::size_t keep = common_prefix_len(m_previous, key);
        // The first key of a block was checked against the previous block above; the table's first key is free.
        if (!first_of_block) detail::check_increasing(m_previous, key, keep);
        m_previous.resize(keep);
        m_previous.insert(m_previous.end(), key.begin() + static_cast<std::ptrdiff_t>(keep), key.end());
        m_delta.write_suffix(keep, key.subspan(keep));
        m_delta.write_value(value);
        ++m_num_terms;
        if (m_delta.block_full()) TRY(close_block());
        return {};
    }

    // Writes the last block, the end marker, the index and the footer, and flushes the sink.
    [[nodiscard]] IoResult<void> finish() && {
        TRY(close_block());
        return detail::write_tail(m_delta.output(), m_index, m_num_terms);
    }

    [[nodiscard]] std::uint64_t num_terms() const noexcept { return m_num_terms; }

private:
    [[nodiscard]] IoResult<void> close_block() {
        const auto range = TRY(m_delta.flush_block());
        if (range) {
            m_index.add_block(m_previous, *range, m_block_first_ordinal);
            m_block_first_ordinal = m_num_terms;
            m_previous.clear();
        }
        return {};
    }

    std::vector<std::uint8_t> m_previous;
    SSTableIndexBuilder m_index;
    DeltaWriter<ValueWriter> m_delta;
    std::uint64_t m_num_terms = 0;
    std::uint64_t m_block_first_ordinal = 0;
};

}  // namespace fendra::sstable
