#pragma once
// SkipIndexBuilder: collects the checkpoint of every block a store writer emits and writes the layered skip index
// behind the blocks when the store is closed.
//
// Layer 0 gets one checkpoint per block. Whenever a layer's open block reaches 8 checkpoints it is serialised onto
// the layer's buffer and one checkpoint describing it (the ids it covers, its bytes in that buffer) goes one layer
// up, creating that layer on first use. So 8 blocks make a second layer and 64 blocks a third.
//
// Serialised skip index (engine VInts):
//   L            number of layers
//   L offsets    cumulative end of each layer in stored order, top layer first, measured from the first byte
//                after these offsets
//   layers       the layer buffers back to back, top layer first, layer 0 last
// At close every open block is flushed bottom-up, each flush carrying one more checkpoint upward, and what the top
// layer would carry further is dropped: every layer but the top holds complete blocks of 8 and at most one shorter
// final block; the top holds one block. A store without blocks has no layers: the single byte 80 (VInt 0).
#include <cstdint>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/writer.hpp"
#include "fendra/src/store/index/block.hpp"

namespace fendra::store {

class SkipIndexBuilder {
public:
    // Checkpoints arrive in document order, each following the one before (a fault otherwise:
    // "assertion failed: checkpoint.follows(prev_checkpoint)").
    void insert(const Checkpoint& checkpoint);

    // The serialised skip index (consumes the builder's state).
    [[nodiscard]] std::vector<std::uint8_t> serialize() &&;
    [[nodiscard]] IoResult<void> serialize_into(directory::ByteCountingWriter& output) &&;

    // Layers created so far (a layer appears when the first checkpoint reaches it).
    [[nodiscard]] std::size_t num_layers() const noexcept { return m_layers.size(); }

private:
    struct Layer {
        std::vector<std::uint8_t> buffer;
        CheckpointBlock block;
        // Serialises the open block onto the buffer and returns the checkpoint that describes it.
        Checkpoint flush_block();
    };

    std::vector<Layer> m_layers;
};

}  // namespace fendra::store
