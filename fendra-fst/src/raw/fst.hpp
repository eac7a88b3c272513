#pragma once
// Fst: an opened transducer image, read in place. Opening reads only the first and last 16 bytes (and decodes the
// root); nodes are decoded on demand while a lookup or a stream walks them.
//
// The image is either owned (a vector moved in) or a view kept alive by a shared owner (a memory map or a shared
// buffer of a file slice). An Fst is immutable and may be read by any number of threads at once.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-fst/src/error.hpp"
#include "fendra-fst/src/raw/node.hpp"

namespace fendra::fst {

class Fst {
public:
    // Checks, in order: at least 32 bytes (else format error); version 1 or 2 (else version error); a root address
    // of 0 only in a 32-byte image (else format error). Beyond these, the root must decode inside the image (format
    // error otherwise): a damaged trailer is caught here rather than on the first lookup.
    [[nodiscard]] static std::expected<Fst, FstError> open(std::vector<std::uint8_t> bytes);
    // Over shared bytes, for instance those a file slice read from a memory map: nothing is copied.
    [[nodiscard]] static std::expected<Fst, FstError> open(SharedBytes bytes);
    [[nodiscard]] static std::expected<Fst, FstError> open(std::shared_ptr<const void> owner,
                                                           std::span<const std::uint8_t> bytes);

    [[nodiscard]] NodeAddress root_address() const noexcept { return m_root; }
    [[nodiscard]] std::uint64_t key_count() const noexcept { return m_key_count; }
    [[nodiscard]] std::uint64_t version() const noexcept { return m_version; }
    [[nodiscard]] std::uint64_t type() const noexcept { return m_type; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return m_bytes; }

    [[nodiscard]] FstNode root() const noexcept { return *m_root_node; }
    // The node at an address reached from the root; nullopt when the image is damaged there.
    [[nodiscard]] std::optional<FstNode> node(NodeAddress address) const noexcept {
        return FstNode::decode(m_nodes, m_version, address);
    }

    // The key's output, or nullopt when the key is absent. On a damaged image a path that leaves the image reads as
    // an absent key; `lookup` tells the two apart.
    [[nodiscard]] std::optional<Output> get(std::span<const std::uint8_t> key) const noexcept;
    [[nodiscard]] std::optional<Output> get(std::string_view key) const noexcept {
        return get(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
    }
    [[nodiscard]] std::expected<std::optional<Output>, FstError> lookup(std::span<const std::uint8_t> key) const;

private:
    Fst() = default;
    [[nodiscard]] static std::expected<Fst, FstError> open_view(Fst fst);

    std::shared_ptr<const void> m_owner;
    std::span<const std::uint8_t> m_bytes;
    std::span<const std::uint8_t> m_nodes;  // without the trailer
    std::uint64_t m_version = 0;
    std::uint64_t m_type = 0;
    std::uint64_t m_key_count = 0;
    NodeAddress m_root = 0;
    std::optional<FstNode> m_root_node;
};

[[nodiscard]] inline std::expected<Fst, FstError> fst_open(std::vector<std::uint8_t> bytes) {
    return Fst::open(std::move(bytes));
}
[[nodiscard]] inline std::optional<Output> fst_get(const Fst& fst, std::span<const std::uint8_t> key) noexcept {
    return fst.get(key);
}

}  // namespace fendra::fst
