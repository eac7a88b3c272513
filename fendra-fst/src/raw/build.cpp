/*
 * Turns keys arriving in strictly increasing order into a transducer image, children before
 * parents. An insert compares the key with the previous one, rebalances outputs along the shared
 * path, freezes the nodes below it and opens new ones for the remaining bytes; finishing freezes
 * what is left, the root last. Encoded bytes gather in m_out and reach the sink in chunks, while
 * m_written counts gathered and spilled bytes alike, so node addresses do not depend on when a
 * spill happens. After a successful insert the stack holds one node more than the key has bytes.
 */
#include "fendra-fst/src/raw/build.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "fendra-common/src/fatal.hpp"

namespace fendra::fst {

namespace {

// Shifting rather than copying memory fixes the byte order whatever the host's: 2 becomes 02
// followed by seven zero bytes.
void put_u64_le(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The number of leading bytes a and b share, of their first n; eight bytes at a time, since a byte loop's
// mispredicted exit cost more than the bytes.
std::size_t shared_prefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) noexcept {
    std::size_t i = 0;
    // Whole words only, so no load reads past n; the loop below handles the last seven bytes or
    // fewer.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            // The first differing byte in memory holds the lowest set bits of the XOR on a
            // little-endian host and the highest on a big-endian one. With i = 8 and a difference
            // in the third byte of the word, bit lies in 16..23, and 8 + 2 = 10 bytes are shared.
            const std::uint64_t diff = x ^ y;
            const int bit =
                std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
            return i + static_cast<std::size_t>(bit) / 8;
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

}  // namespace

FstBuilder::FstBuilder(std::unique_ptr<ByteSink> sink)
    : m_sink(std::move(sink)), m_registry(RegistryPool::take()) {
    m_stack.reserve(64);
    // The root is pushed here and stays at m_stack[0] until into_inner, so the other methods can
    // rely on a non-empty stack.
    push_pending();
}

std::expected<FstBuilder, FstError> FstBuilder::create(std::unique_ptr<ByteSink> sink, std::uint64_t type) {
    FstBuilder b(std::move(sink));
    std::vector<std::uint8_t> header;
    put_u64_le(header, kFstVersion);
    put_u64_le(header, type);
    if (auto r = b.write(header); !r) return std::unexpected(std::move(r).error());
    return b;
}

std::expected<void, FstError> FstBuilder::write(std::span<const std::uint8_t> bytes) {
    // Gathering first keeps write and compile on one buffer, so header, nodes and trailer reach
    // the sink in order.
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    m_written += bytes.size();
    return m_out.size() >= kSpillBytes ? spill() : std::expected<void, FstError>{};
}

std::expected<void, FstError> FstBuilder::spill() {
    auto r = m_sink->write(m_out);
    m_out.clear();
    if (!r) return std::unexpected(FstError::io(std::move(r).error()));
    return {};
}

FstBuilder::PendingNode& FstBuilder::push_pending() {
    if (m_depth == m_stack.size()) m_stack.emplace_back();
    PendingNode& p = m_stack[m_depth++];
    // A reused slot still holds the node that last stood at this depth, so every field is reset;
    // clear() keeps the capacity of the transitions.
    p.node.is_final = false;
    p.node.final_output = 0;
    p.node.transitions.clear();
    p.has_edge = false;
    p.edge_input = 0;
    p.edge_output = 0;
    return p;
}

std::expected<void, FstError> FstBuilder::insert(std::span<const std::uint8_t> key, Output output) {
    // One pass over the bytes the key shares with the previous one gives both the order check and the depth the
    // pending path is kept to; only the rest of the key is copied.
    std::size_t shared = 0;
    if (m_last_key) {
        const std::span<const std::uint8_t> last(*m_last_key);
        shared = shared_prefix(key.data(), last.data(), std::min(key.size(), last.size()));
        // The whole key is a prefix of the last one, so it is either equal to it or shorter and
        // therefore smaller. Past this test at least one unshared byte remains, which add_suffix
        // needs.
        if (shared == key.size()) {
            if (shared == last.size()) return std::unexpected(FstError::duplicate_key(key));
            return std::unexpected(FstError::out_of_order_key(key, last));
        }
        // When the last key ran out first, the new key extends it and is larger, so there is no
        // byte to compare.
        if (shared < last.size() && key[shared] < last[shared]) {
            return std::unexpected(FstError::out_of_order_key(key, last));
        }
        // Reached only once the order is accepted, so a refused key leaves m_last_key intact. For
        // "cat" then "cow", shared is 1 and just "ow" is copied.
        m_last_key->resize(key.size());
        std::copy(key.begin() + static_cast<std::ptrdiff_t>(shared), key.end(),
                  m_last_key->begin() + static_cast<std::ptrdiff_t>(shared));
    } else {
        m_last_key.emplace(key.begin(), key.end());
    }

    // The empty key can only come first, as any later one fails the order check. It has no edge to
    // carry its output, so the root's final output does.
    if (key.empty()) {
        m_key_count = 1;
        m_stack[0].node.is_final = true;
        m_stack[0].node.final_output = output;
        return {};
    }
    Output out = output;
    const std::size_t prefix = prefix_and_set_output(shared, out);
    ++m_key_count;
    if (auto r = compile_from(prefix); !r) return r;
    add_suffix(key.subspan(prefix), out);
    return {};
}

std::size_t FstBuilder::prefix_and_set_output(std::size_t shared, Output& out) {
    // The pending path spells the previous key, one edge per byte: the first `shared` edges are the new key's.
    for (std::size_t i = 0; i < shared; ++i) {
        PendingNode& edge_owner = m_stack[i];
        // With "ab" = 5 pending and "ac" = 3 arriving, the first edge drops to 3, the extra 2
        // moves to the "b" edge and out becomes 0, so the sums stay 5 and 3.
        const Output common = std::min(edge_owner.edge_output, out);
        const Output extra = edge_owner.edge_output - common;
        out -= common;
        edge_owner.edge_output = common;
        if (extra != 0) {
            PendingNode& next = m_stack[i + 1];
            // The extra must reach every way of continuing from the next node: ending there, its
            // frozen transitions and its pending edge.
            if (next.node.is_final) next.node.final_output += extra;
            for (FstTransition& t : next.node.transitions) t.output += extra;
            if (next.has_edge) next.edge_output += extra;
        }
    }
    return shared;
}

std::expected<void, FstError> FstBuilder::compile_from(std::size_t depth) {
    NodeAddress address = kNoAddress;
    // Pops from the deepest node upwards, because a parent's transition needs its child's address.
    // After "cat", depth 1 compiles the nodes behind "t" and "a", then closes the "a" edge on the
    // node that stays open.
    while (m_depth > depth + 1) {
        PendingNode& top = m_stack[m_depth - 1];
        if (address == kNoAddress) {
            FENDRA_CHECK(!top.has_edge, "assertion failed: unfinished.last.is_none()");
        } else {
            top.node.transitions.push_back({top.edge_input, top.edge_output, address});
            top.has_edge = false;
        }
        auto compiled = compile(top.node);
        if (!compiled) return std::unexpected(std::move(compiled).error());
        address = *compiled;
        --m_depth;
    }
    PendingNode& top = m_stack[m_depth - 1];
    if (top.has_edge) {
        top.node.transitions.push_back({top.edge_input, top.edge_output, address});
        top.has_edge = false;
    }
    return {};
}

void FstBuilder::add_suffix(std::span<const std::uint8_t> suffix, Output out) {
    // This reference is used only before push_pending, which may grow the stack and move its
    // nodes. The whole output goes on the first new edge, as near the root as possible.
    PendingNode& top = m_stack[m_depth - 1];
    FENDRA_CHECK(!top.has_edge, "assertion failed: self.stack[last].last.is_none()");
    top.has_edge = true;
    top.edge_input = suffix[0];
    top.edge_output = out;
    for (std::size_t i = 1; i < suffix.size(); ++i) {
        PendingNode& p = push_pending();
        p.has_edge = true;
        p.edge_input = suffix[i];
    }
    push_pending().node.is_final = true;
}

std::expected<NodeAddress, FstError> FstBuilder::compile(const BuilderNode& node) {
    // This node takes no bytes; a fixed address stands for it.
    if (node.is_final && node.transitions.empty() && node.final_output == 0) return kEmptyFinalAddress;
    const NodeRegistry::Entry entry = m_registry->entry(node);
    if (const auto* found = std::get_if<NodeRegistry::Found>(&entry)) return found->address;
    const std::size_t before = m_out.size();
    encode_node(node, m_written, m_last_address, m_out);
    m_written += m_out.size() - before;
    // A node's address is the position of its last byte: 3 bytes written from offset 16 give
    // address 18.
    m_last_address = m_written - 1;
    if (m_out.size() >= kSpillBytes) {
        if (auto r = spill(); !r) return std::unexpected(std::move(r).error());
    }
    // The address is known only after encoding, so the reserved registry entry is filled in here
    // for later equal nodes to find.
    if (const auto* reserved = std::get_if<NodeRegistry::Reserved>(&entry)) {
        m_registry->set_address(*reserved, m_last_address);
    }
    return m_last_address;
}

std::expected<std::unique_ptr<ByteSink>, FstError> FstBuilder::into_inner() && {
    if (auto r = compile_from(0); !r) return std::unexpected(std::move(r).error());
    FENDRA_CHECK(m_depth == 1 && !m_stack[0].has_edge, "assertion failed: self.stack[0].last.is_none()");
    auto root = compile(m_stack[0].node);
    if (!root) return std::unexpected(std::move(root).error());
    m_depth = 0;
    m_registry.reset();  // back to the pool for the next build while this one writes its trailer
    std::vector<std::uint8_t> trailer;
    // Count first, root address last: Fst::open_view reads them at 16 and 8 bytes from the end.
    put_u64_le(trailer, m_key_count);
    put_u64_le(trailer, *root);
    if (auto r = write(trailer); !r) return std::unexpected(std::move(r).error());
    if (auto r = spill(); !r) return std::unexpected(std::move(r).error());
    if (auto r = m_sink->flush(); !r) return std::unexpected(FstError::io(std::move(r).error()));
    return std::move(m_sink);
}

std::expected<std::vector<std::uint8_t>, FstError> build_fst_image(
    std::span<const std::pair<std::string, Output>> entries) {
    auto builder = FstBuilder::create(std::make_unique<VectorSink>(), 0);
    if (!builder) return std::unexpected(std::move(builder).error());
    for (const auto& [key, output] : entries) {
        if (auto r = builder->insert(key, output); !r) return std::unexpected(std::move(r).error());
    }
    auto sink = std::move(*builder).into_inner();
    if (!sink) return std::unexpected(std::move(sink).error());
    // The cast holds because into_inner returns the same VectorSink that was passed to create.
    return static_cast<VectorSink&>(**sink).take();
}

}  // namespace fendra::fst
