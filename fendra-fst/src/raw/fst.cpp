/*
 * Opens a transducer image and looks keys up in it without unpacking it. Each open overload pairs
 * a view of the bytes with an owner that keeps them alive, and open_view then checks header,
 * trailer and root before an Fst is handed out. Lookups start from the root decoded there and
 * decode one further node per key byte.
 */
#include "fendra-fst/src/raw/fst.hpp"

namespace fendra::fst {

namespace {

std::uint64_t load_u64(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
    return v;
}

constexpr std::size_t kMinImageSize = kHeaderSize + kTrailerSize;

}  // namespace

std::expected<Fst, FstError> Fst::open(std::vector<std::uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // Taken after the vector reached its final place and before owned is moved from; moving the
    // shared pointer leaves the bytes where they are.
    const std::span<const std::uint8_t> view(*owned);
    return open(std::move(owned), view);
}

std::expected<Fst, FstError> Fst::open(SharedBytes bytes) {
    auto owned = std::make_shared<const SharedBytes>(std::move(bytes));
    const std::span<const std::uint8_t> view = owned->as_span();
    return open(std::move(owned), view);
}

std::expected<Fst, FstError> Fst::open(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes) {
    Fst f;
    f.m_owner = std::move(owner);
    f.m_bytes = bytes;
    return open_view(std::move(f));
}

std::expected<Fst, FstError> Fst::open_view(Fst f) {
    const auto b = f.m_bytes;
    // Comes first, since the fixed offsets read below need all 32 bytes.
    if (b.size() < kMinImageSize) return std::unexpected(FstError::format());
    f.m_version = load_u64(b, 0);
    if (f.m_version == 0 || f.m_version > kFstVersion) {
        return std::unexpected(FstError::version(kFstVersion, f.m_version));
    }
    f.m_root = load_u64(b, b.size() - 8);
    // Such a root occupies no bytes, so only header and trailer may be present, as when the sole
    // key is empty with output 0.
    if (f.m_root == kEmptyFinalAddress && b.size() != kMinImageSize) return std::unexpected(FstError::format());
    f.m_type = load_u64(b, 8);
    f.m_key_count = load_u64(b, b.size() - 16);
    // The header stays in the view, so node addresses are plain offsets from the image start.
    f.m_nodes = b.first(b.size() - kTrailerSize);
    f.m_root_node = FstNode::decode(f.m_nodes, f.m_version, f.m_root);
    if (!f.m_root_node) return std::unexpected(FstError::format());
    return f;
}

std::expected<std::optional<Output>, FstError> Fst::lookup(std::span<const std::uint8_t> key) const {
    FstNode node = *m_root_node;
    Output sum = 0;
    for (const std::uint8_t b : key) {
        const auto i = node.find_input(b);
        // No edge for this byte means an absent key, which is a normal result; only a target that
        // does not decode is an error.
        if (!i) return std::optional<Output>{};
        const FstTransition t = node.transition(*i);
        sum += t.output;
        auto next = FstNode::decode(m_nodes, m_version, t.target);
        if (!next) return std::unexpected(FstError::corrupt_node(t.target));
        node = *next;
    }
    // A path ending on a non-final node is merely a prefix of stored keys. Otherwise the output is
    // the edge sum plus the final output, for instance 3 + 2 + 0 = 5.
    if (!node.is_final()) return std::optional<Output>{};
    return std::optional<Output>{sum + node.final_output()};
}

std::optional<Output> Fst::get(std::span<const std::uint8_t> key) const noexcept {
    // Allocation happens only on the damaged path, for the error text this form drops.
    auto r = lookup(key);
    return r ? *r : std::nullopt;
}

}  // namespace fendra::fst
