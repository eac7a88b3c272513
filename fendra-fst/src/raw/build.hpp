#pragma once
// FstBuilder: writes a transducer image in one pass from keys given in strictly increasing byte order.
//
// Only the path of the last key is held (the pending stack); a node is written as soon as the next key shows that
// it can no longer change, after the registry had its chance to point at an equal node written recently. Outputs
// are pushed towards the root as keys share prefixes: the edge keeps the smaller (common) part and the rest moves
// one level down, so every key's output sum is unchanged.
//
//   auto b = MUST(FstBuilder::create(std::make_unique<VectorSink>(), 0));
//   MUST(b.insert(as_bytes("apple"), 3));
//   auto sink = MUST(std::move(b).into_inner());
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendra-fst/src/error.hpp"
#include "fendra-fst/src/raw/node_encode.hpp"
#include "fendra-fst/src/raw/registry.hpp"
#include "fendra-fst/src/raw/sink.hpp"

namespace fendra::fst {

[[nodiscard]] inline std::span<const std::uint8_t> as_bytes(std::string_view s) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class FstBuilder {
public:
    // Writes the header (version 2, then `type`) to the sink; the sink's error is returned.
    [[nodiscard]] static std::expected<FstBuilder, FstError> create(std::unique_ptr<ByteSink> sink,
                                                                    std::uint64_t type);

    // Errors: duplicate_key and out_of_order_key (the builder is left as it was), or the sink's io error. The sink
    // is written in chunks, so its error shows at the insert that spills a chunk, or at into_inner.
    [[nodiscard]] std::expected<void, FstError> insert(std::span<const std::uint8_t> key, Output output);
    [[nodiscard]] std::expected<void, FstError> insert(std::string_view key, Output output) {
        return insert(as_bytes(key), output);
    }

    // Writes the remaining nodes and the trailer, flushes and gives the sink back.
    [[nodiscard]] std::expected<std::unique_ptr<ByteSink>, FstError> into_inner() &&;

    [[nodiscard]] std::uint64_t key_count() const noexcept { return m_key_count; }
    [[nodiscard]] std::uint64_t bytes_written() const noexcept { return m_written; }

private:
    struct PendingNode {
        BuilderNode node;
        bool has_edge = false;
        std::uint8_t edge_input = 0;
        Output edge_output = 0;
    };

    explicit FstBuilder(std::unique_ptr<ByteSink> sink);

    PendingNode& push_pending();
    std::size_t prefix_and_set_output(std::size_t shared, Output& out);
    [[nodiscard]] std::expected<void, FstError> compile_from(std::size_t depth);
    void add_suffix(std::span<const std::uint8_t> suffix, Output out);
    [[nodiscard]] std::expected<NodeAddress, FstError> compile(const BuilderNode& node);
    [[nodiscard]] std::expected<void, FstError> write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::expected<void, FstError> spill();

    static constexpr std::size_t kSpillBytes = 32 * 1024;

    std::unique_ptr<ByteSink> m_sink;
    std::uint64_t m_written = 0;
    // Entries [0, m_depth) are live; entries past it keep their transition buffers for reuse.
    std::vector<PendingNode> m_stack;
    std::size_t m_depth = 0;
    RegistryPool::Handle m_registry;
    std::optional<std::vector<std::uint8_t>> m_last_key;
    NodeAddress m_last_address = kNoAddress;
    std::uint64_t m_key_count = 0;
    // Bytes written but not yet handed to the sink: a node is a few bytes, and a sink call per node (through the
    // segment file's writers) cost more than encoding it. Spilled once it holds kSpillBytes, and at the end.
    std::vector<std::uint8_t> m_out;
};

// Builds an image in memory from keys in increasing order (a convenience for small sets and tests).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FstError> build_fst_image(
    std::span<const std::pair<std::string, Output>> entries);

}  // namespace fendra::fst
