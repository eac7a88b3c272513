#pragma once
// Shared fixtures of the document store tests: an in-memory output that can fail or throw on demand, and helpers
// that write a store from document bytes and open it again.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/directory/writer.hpp"
#include "fendra/src/store/store_reader.hpp"
#include "fendra/src/store/store_writer.hpp"

namespace fendra::store::testing {

struct SinkState {
    std::vector<std::uint8_t> bytes;
    bool terminated = false;
    // Writes fail (kind other, "disk full") once this many bytes were taken; or throw, to stand for a crash.
    std::optional<std::size_t> fail_after;
    bool throw_instead = false;
    // The logical names of the threads that wrote.
    std::set<std::string> writer_threads;
};

class MemorySink final : public directory::TerminatingWriter {
public:
    explicit MemorySink(std::shared_ptr<SinkState> state) : m_state(std::move(state)) {}
    std::expected<std::size_t, IoError> write(std::span<const std::uint8_t> bytes) override {
        if (m_state->fail_after && m_state->bytes.size() + bytes.size() > *m_state->fail_after) {
            if (m_state->throw_instead) {
                m_state->throw_instead = false;  // once: later writes (the handle's last spill) fail plainly
                throw std::runtime_error("sink exploded");
            }
            return std::unexpected(IoError::other("disk full"));
        }
        m_state->writer_threads.insert(directory::current_thread_logical_name());
        m_state->bytes.insert(m_state->bytes.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }
    std::expected<void, IoError> flush() override { return {}; }
    std::expected<void, IoError> terminate() override {
        m_state->terminated = true;
        return {};
    }

private:
    std::shared_ptr<SinkState> m_state;
};

inline directory::FileWriteHandle sink_handle(const std::shared_ptr<SinkState>& state) {
    return directory::FileWriteHandle(std::make_unique<MemorySink>(state));
}

inline StoreWriter new_writer(const std::shared_ptr<SinkState>& state, DocStoreCompressor compressor,
                              std::size_t block_size = kDefaultDocStoreBlockSize,
                              CompressorThreadMode mode = CompressorThreadMode::SameThread) {
    return MUST(StoreWriter::create(sink_handle(state), compressor, block_size, mode));
}

// The store file of these documents (as raw bytes handed to store_bytes).
inline std::vector<std::uint8_t> write_store(const std::vector<std::string>& docs, DocStoreCompressor compressor,
                                             std::size_t block_size = kDefaultDocStoreBlockSize,
                                             CompressorThreadMode mode = CompressorThreadMode::SameThread) {
    auto state = std::make_shared<SinkState>();
    StoreWriter writer = new_writer(state, compressor, block_size, mode);
    for (const std::string& d : docs) {
        MUST(writer.store_bytes({reinterpret_cast<const std::uint8_t*>(d.data()), d.size()}));
    }
    MUST(std::move(writer).close());
    EXPECT_TRUE(state->terminated);
    return state->bytes;
}

inline StoreReader open_store(std::vector<std::uint8_t> bytes, std::size_t cache_num_blocks = kDocStoreCacheNumBlocks) {
    return MUST(StoreReader::open(FileSlice::from_vector(std::move(bytes)), cache_num_blocks));
}

inline std::string text_of(const SharedBytes& bytes) { return std::string(bytes.as_string_view()); }

// Documents of varied sizes whose bytes tell their id, with some repetition so LZ4 has something to find.
inline std::vector<std::string> numbered_docs(std::size_t n, std::uint64_t seed, std::size_t max_len = 300) {
    std::mt19937_64 rng(seed);
    std::vector<std::string> docs;
    docs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string d = "doc " + std::to_string(i) + ":";
        const std::size_t extra = rng() % max_len;
        for (std::size_t k = 0; k < extra; ++k) d.push_back(static_cast<char>('a' + (rng() % 4 == 0 ? rng() % 26 : k % 7)));
        docs.push_back(std::move(d));
    }
    return docs;
}

// Every checkpoint of layer 0, in order.
inline std::vector<Checkpoint> all_checkpoints(const StoreReader& reader) {
    std::vector<Checkpoint> out;
    CheckpointIterator it = reader.block_checkpoints();
    while (auto c = it.next()) out.push_back(*c);
    return out;
}

}  // namespace fendra::store::testing
