#pragma once
// CheckpointBlock: up to 8 checkpoints, each following the one before, as one unit of a skip-index layer.
//
// Serialised form, every number an engine VInt (fendra-common/src/vint.hpp):
//   n            number of checkpoints
//   doc start    of the first checkpoint          } only when n > 0
//   byte start   of the first checkpoint          }
//   n times:     number of documents, then number of bytes (end minus start) of that checkpoint
// The writer encodes every number as a 64-bit VInt. The reader takes the count, the doc start and the per-checkpoint
// numbers as 32-bit VInts (at most 5 bytes) and only the byte start as a 64-bit one, so one block, and one
// checkpoint's byte span, stay below 4 GiB; the store writer's blocks and layers always do.
#include <cstdint>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/vint.hpp"
#include "fendra/src/store/index/checkpoint.hpp"

namespace fendra::store {

// A layer's blocks hold this many checkpoints, except the last block of a layer.
constexpr std::size_t kCheckpointsPerBlock = 8;
// Room reserved in a block being filled or decoded, so appends never reallocate.
constexpr std::size_t kCheckpointBlockReserve = 16;

class CheckpointBlock {
public:
    CheckpointBlock() { m_checkpoints.reserve(kCheckpointBlockReserve); }

    [[nodiscard]] const std::vector<Checkpoint>& checkpoints() const noexcept { return m_checkpoints; }
    [[nodiscard]] std::size_t len() const noexcept { return m_checkpoints.size(); }
    [[nodiscard]] bool empty() const noexcept { return m_checkpoints.empty(); }
    void clear() noexcept { m_checkpoints.clear(); }
    // The checkpoint must follow the last one (a fault otherwise: the writer's own order).
    void push(const Checkpoint& checkpoint);

    void serialize(std::vector<std::uint8_t>& out) const;

    // Clears the block, then fills it from the cursor and moves the cursor past the bytes read.
    // Empty input: UnexpectedEof with no message. A 32-bit number without its terminator within 5 bytes:
    // InvalidData "Corrupted data. Invalid VInt 32"; the byte start cut off: InvalidData "Reach end of buffer while
    // reading VInt". Sums that overflow their width: InvalidData. The reservation never exceeds what the bytes left
    // can hold (each checkpoint takes at least two bytes).
    [[nodiscard]] IoResult<void> deserialize(ByteCursor& cursor);

private:
    std::vector<Checkpoint> m_checkpoints;
};

}  // namespace fendra::store
