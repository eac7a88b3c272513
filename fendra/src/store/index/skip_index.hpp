#pragma once
// SkipIndex: the reading side of skip_index_builder.hpp (the format is described there). Opening parses only the
// layer table and keeps one shared slice of the store's bytes per layer; a seek decodes one short checkpoint block
// per layer in the normal case and never touches the block area.
//
// The bytes come from a file, so nothing in them is trusted: a table that cannot be read, offsets that decrease or
// run past the layer area are InvalidData at open; a seek that meets a byte start outside its layer, or a block that
// fails to decode, finds nothing; the checkpoint iteration ends quietly at a block that fails to decode.
#include <cstdint>
#include <optional>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra/src/store/index/block.hpp"

namespace fendra::store {

// Walks the checkpoints of one layer from a byte offset, decoding one block at a time into a reused buffer.
// A block of 0 checkpoints is passed over; a block that fails to decode ends the cursor (the error is dropped).
class LayerCursor {
public:
    explicit LayerCursor(ByteCursor bytes) : m_bytes(bytes) {}
    [[nodiscard]] std::optional<Checkpoint> next();

private:
    ByteCursor m_bytes;
    CheckpointBlock m_block;
    std::size_t m_position = 0;
    bool m_ended = false;
};

// The layer-0 checkpoints of a skip index, keeping the layer's bytes alive for as long as it is used (the cursor
// points into the shared buffer, not into this object, so copies and moves stay valid).
class CheckpointIterator {
public:
    explicit CheckpointIterator(SharedBytes layer) : m_layer(std::move(layer)), m_cursor(m_layer.as_span()) {}
    [[nodiscard]] std::optional<Checkpoint> next() { return m_cursor.next(); }

private:
    SharedBytes m_layer;
    LayerCursor m_cursor;
};

class SkipIndex {
public:
    [[nodiscard]] static IoResult<SkipIndex> open(SharedBytes bytes);

    // The layer-0 checkpoint whose documents contain `target` (a checkpoint ending at `target` is passed over), or
    // nothing. Without layers: the checkpoint {docs 0..1, bytes 0..0}.
    [[nodiscard]] std::optional<Checkpoint> seek(std::uint32_t target) const;

    // The layer-0 checkpoints in order; nothing without layers.
    [[nodiscard]] CheckpointIterator checkpoints() const;

    [[nodiscard]] std::size_t num_layers() const noexcept { return m_layers.size(); }
    // Layers in stored order: the top layer first, layer 0 last.
    [[nodiscard]] const std::vector<SharedBytes>& layers() const noexcept { return m_layers; }

private:
    explicit SkipIndex(std::vector<SharedBytes> layers) : m_layers(std::move(layers)) {}
    std::vector<SharedBytes> m_layers;
};

}  // namespace fendra::store
