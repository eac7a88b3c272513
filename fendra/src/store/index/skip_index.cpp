#include "fendra/src/store/index/skip_index.hpp"

#include <algorithm>
#include <cstdint>

#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra::store {

std::optional<Checkpoint> LayerCursor::next() {
    while (!m_ended) {
        if (m_position < m_block.len()) return m_block.checkpoints()[m_position++];
        if (m_bytes.empty() || !m_block.deserialize(m_bytes)) {
            m_ended = true;
            break;
        }
        m_position = 0;
    }
    return std::nullopt;
}

namespace {

// The first checkpoint of a layer, from `bytes` on, whose documents end past `target`: the blocks are decoded in
// place, one checkpoint at a time, so a seek allocates nothing and stops at the match. Damage ends the search the
// way it ends a LayerCursor: nothing is found.
std::optional<Checkpoint> seek_in_layer(ByteCursor bytes, std::uint32_t target) {
    while (!bytes.empty()) {
        const auto n = vint_read_u32(bytes);
        if (!n) return std::nullopt;
        if (*n == 0) continue;
        const auto doc_start = vint_read_u32(bytes);
        if (!doc_start) return std::nullopt;
        const auto byte_start = vint_deserialize(bytes);
        if (!byte_start) return std::nullopt;
        std::uint32_t doc = *doc_start;
        std::uint64_t byte = *byte_start;
        for (std::uint32_t i = 0; i < *n; ++i) {
            const auto num_docs = vint_read_u32(bytes);
            if (!num_docs) return std::nullopt;
            const auto num_bytes = vint_read_u32(bytes);
            if (!num_bytes) return std::nullopt;
            if (*num_docs > UINT32_MAX - doc || *num_bytes > UINT64_MAX - byte) return std::nullopt;
            const Checkpoint c{{doc, doc + *num_docs}, {byte, byte + *num_bytes}};
            if (c.doc_range.end > target) return c;
            doc = c.doc_range.end;
            byte = c.byte_range.end;
        }
    }
    return std::nullopt;
}

}  // namespace

IoResult<SkipIndex> SkipIndex::open(SharedBytes bytes) {
    ByteCursor cursor = bytes.as_span();
    const std::uint64_t num_layers = TRY(vint_deserialize(cursor));
    // Every offset takes at least one byte, so a count above the bytes left cannot be honest; the reservation
    // follows the bytes, not the count.
    if (num_layers > cursor.size()) {
        return std::unexpected(IoError::invalid_data("Reach end of buffer while reading VInt"));
    }
    std::vector<std::uint64_t> ends;
    ends.reserve(num_layers);
    for (std::uint64_t i = 0; i < num_layers; ++i) ends.push_back(TRY(vint_deserialize(cursor)));
    const std::size_t header_len = bytes.len() - cursor.size();
    const std::uint64_t area = cursor.size();

    std::vector<SharedBytes> layers;
    layers.reserve(ends.size());
    std::uint64_t start = 0;
    for (const std::uint64_t end : ends) {
        if (end < start || end > area) {
            return std::unexpected(IoError::invalid_data(
                "doc store skip index: layer end " + std::to_string(end) + " outside " + std::to_string(start) +
                ".." + std::to_string(area)));
        }
        layers.push_back(bytes.slice(header_len + start, header_len + end));
        start = end;
    }
    return SkipIndex(std::move(layers));
}

std::optional<Checkpoint> SkipIndex::seek(std::uint32_t target) const {
    if (m_layers.empty()) return Checkpoint{{0, 1}, {0, 0}};
    std::uint64_t offset = 0;
    std::optional<Checkpoint> found;
    for (const SharedBytes& layer : m_layers) {
        if (offset > layer.len()) return std::nullopt;
        found = seek_in_layer(layer.as_span().subspan(offset), target);
        if (!found) return std::nullopt;
        offset = found->byte_range.start;
    }
    return found;
}

CheckpointIterator SkipIndex::checkpoints() const {
    return CheckpointIterator(m_layers.empty() ? SharedBytes() : m_layers.back());
}

}  // namespace fendra::store
