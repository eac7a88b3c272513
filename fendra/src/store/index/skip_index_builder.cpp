/*
 * Builds a layered index in which every full block of checkpoints becomes one checkpoint in the
 * layer above. Inserting fills the bottom layer and carries summaries upward; serialising flushes
 * the partly filled blocks and writes the layers top first.
 */
#include "fendra/src/store/index/skip_index_builder.hpp"

#include <optional>

#include "fendra-common/src/vint.hpp"

namespace fendra::store {

Checkpoint SkipIndexBuilder::Layer::flush_block() {
    const std::uint64_t start = buffer.size();
    // Read before the block is cleared; callers flush only blocks that are not empty.
    const DocRange docs{block.checkpoints().front().doc_range.start, block.checkpoints().back().doc_range.end};
    block.serialize(buffer);
    block.clear();
    return Checkpoint{docs, {start, buffer.size()}};
}

void SkipIndexBuilder::insert(const Checkpoint& checkpoint) {
    Checkpoint carried = checkpoint;
    for (std::size_t level = 0;; ++level) {
        if (level == m_layers.size()) m_layers.emplace_back();
        Layer& layer = m_layers[level];
        layer.block.push(carried);
        if (layer.block.len() < kCheckpointsPerBlock) return;
        // The 8th insert flushes layer 0 and starts layer 1; the 64th flushes both and starts
        // layer 2.
        carried = layer.flush_block();
    }
}

std::vector<std::uint8_t> SkipIndexBuilder::serialize() && {
    std::optional<Checkpoint> pending;
    // Bottom up, so a layer's last summary arrives before the layer above is flushed. The top
    // layer's own summary is dropped.
    for (Layer& layer : m_layers) {
        if (pending) layer.block.push(*pending);
        pending.reset();
        if (!layer.block.empty()) pending = layer.flush_block();
    }
    std::vector<std::uint8_t> out;
    vint_serialize_into_vec(m_layers.size(), out);
    std::uint64_t end = 0;
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
        // Ends are running totals: layers of 5 and 40 bytes give 5 and 45.
        end += it->buffer.size();
        vint_serialize_into_vec(end, out);
    }
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
        out.insert(out.end(), it->buffer.begin(), it->buffer.end());
    }
    m_layers.clear();
    return out;
}

IoResult<void> SkipIndexBuilder::serialize_into(directory::ByteCountingWriter& output) && {
    const std::vector<std::uint8_t> bytes = std::move(*this).serialize();
    return output.write_all(bytes);
}

}  // namespace fendra::store
