#pragma once
// Delta coding of a table's keys into blocks (layout in block.hpp) and back.
//
// DeltaWriter collects key records and values for the open block and writes the block once the caller decides it
// is full; DeltaReader walks blocks and key records, handing out keep (bytes shared with the previous key) and the
// suffix, and the value of each key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/block.hpp"
#include "fendra-sstable/src/block_reader.hpp"
#include "fendra-sstable/src/sink.hpp"
#include "fendra-sstable/src/value.hpp"

namespace fendra::sstable {

// Bytes of key records after which a block is closed.
constexpr std::size_t kBlockLen = 4000;

template <typename ValueWriter>
class DeltaWriter {
public:
    explicit DeltaWriter(ByteSink& sink) : m_out(sink) { m_keys.reserve(2 * kBlockLen); }

    void write_suffix(std::uint64_t keep, std::span<const std::uint8_t> suffix) {
        append_key_record(m_keys, keep, suffix);
    }
    void write_value(const typename ValueWriter::Value& value) { m_values.write(value); }
    [[nodiscard]] bool block_full() const noexcept { return m_keys.size() > kBlockLen; }

    // Writes the open block; its byte range, or none when it holds no key.
    [[nodiscard]] IoResult<std::optional<ByteRange>> flush_block() {
        if (m_keys.empty()) return std::optional<ByteRange>{};
        const std::uint64_t start = m_out.written();
        m_scratch.clear();
        m_values.serialize_block(m_scratch);
        m_values.clear();
        auto written = write_block(m_out, m_scratch, m_keys);
        m_scratch.clear();
        m_keys.clear();
        TRY(std::move(written));
        return std::optional<ByteRange>{ByteRange{start, m_out.written()}};
    }

    [[nodiscard]] CountingWriter& output() noexcept { return m_out; }

private:
    std::vector<std::uint8_t> m_keys;
    CountingWriter m_out;
    ValueWriter m_values;
    std::vector<std::uint8_t> m_scratch;
};

// One key record: keep bytes of the previous key, then the suffix (a view of the block buffer).
struct KeyRecord {
    std::uint64_t keep = 0;
    std::span<const std::uint8_t> suffix;
};

// Reads the header and suffix of one key record.
[[nodiscard]] IoResult<KeyRecord> read_key_record(BlockReader& reader);

template <typename ValueReader>
class DeltaReader {
public:
    explicit DeltaReader(SharedBytes region) noexcept : m_block(std::move(region)) {}

    // Moves to the next key. false at the end of the region; a damaged block is an error, after which the reader
    // stays at the end.
    [[nodiscard]] IoResult<bool> advance() {
        if (m_done) return false;
        auto step = step_once();
        if (!step || !*step) m_done = true;
        return step;
    }

    [[nodiscard]] std::uint64_t keep() const noexcept { return m_record.keep; }
    [[nodiscard]] std::span<const std::uint8_t> suffix() const noexcept { return m_record.suffix; }
    [[nodiscard]] decltype(auto) value() const noexcept { return m_values.value(m_index); }

private:
    [[nodiscard]] IoResult<bool> step_once() {
        if (m_block.buffer_used_up()) {
            if (!TRY(m_block.read_block())) return false;
            const std::size_t used = TRY(m_values.load(m_block.buffer()));
            m_block.advance(used);
            m_index = 0;
            m_first_in_block = true;
        } else {
            ++m_index;
            m_first_in_block = false;
        }
        // A block with values and no key record ends the table early: refuse it rather than stop silently.
        if (m_block.buffer_used_up())
            return std::unexpected(IoError::invalid_data("sstable block holds no key record"));
        m_record = TRY(read_key_record(m_block));
        if (m_first_in_block && m_record.keep != 0)
            return std::unexpected(IoError::invalid_data("sstable block starts with a shared prefix"));
        if (m_index >= m_values.len())
            return std::unexpected(IoError::invalid_data("sstable block has more keys than values"));
        return true;
    }

    BlockReader m_block;
    ValueReader m_values;
    std::size_t m_index = 0;
    KeyRecord m_record;
    bool m_first_in_block = false;
    bool m_done = false;
};

}  // namespace fendra::sstable
