/*
 * Converts a run of adjoining checkpoints to and from its compact form. Since each checkpoint
 * starts where the one before ends, only the first start is stored and the rest are lengths; push
 * guards that rule, and decoding rebuilds the starts by adding up.
 */
#include "fendra/src/store/index/block.hpp"

#include <algorithm>
#include <limits>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::store {

std::string Checkpoint::debug() const {
    return "(doc=[" + std::to_string(doc_range.start) + ".." + std::to_string(doc_range.end) + "), bytes=[" +
           std::to_string(byte_range.start) + ".." + std::to_string(byte_range.end) + "))";
}

void CheckpointBlock::push(const Checkpoint& checkpoint) {
    if (!m_checkpoints.empty()) {
        FENDRA_CHECK(checkpoint.follows(m_checkpoints.back()), "assertion failed: checkpoint.follows(prev_checkpoint)");
    }
    m_checkpoints.push_back(checkpoint);
}

void CheckpointBlock::serialize(std::vector<std::uint8_t>& out) const {
    vint_serialize_into_vec(m_checkpoints.size(), out);
    if (m_checkpoints.empty()) return;
    vint_serialize_into_vec(m_checkpoints.front().doc_range.start, out);
    vint_serialize_into_vec(m_checkpoints.front().byte_range.start, out);
    // Checkpoints docs 0..16, bytes 0..4120 and docs 16..20, bytes 4120..5000 are written as 2, 0,
    // 0, 16, 4120, 4, 880.
    for (const Checkpoint& c : m_checkpoints) {
        vint_serialize_into_vec(c.doc_range.end - c.doc_range.start, out);
        vint_serialize_into_vec(c.byte_range.end - c.byte_range.start, out);
    }
}

IoResult<void> CheckpointBlock::deserialize(ByteCursor& cursor) {
    m_checkpoints.clear();
    if (cursor.empty()) return std::unexpected(IoError(IoErrorKind::UnexpectedEof));
    const std::uint32_t n = TRY(vint_read_u32(cursor));
    if (n == 0) return {};
    std::uint32_t doc = TRY(vint_read_u32(cursor));
    std::uint64_t byte = TRY(vint_deserialize(cursor));
    // The count is unproven input, so the bytes left cap the reservation.
    m_checkpoints.reserve(std::min<std::size_t>(n, cursor.size() / 2));
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t num_docs = TRY(vint_read_u32(cursor));
        const std::uint32_t num_bytes = TRY(vint_read_u32(cursor));
        // Compared by subtraction because the sum itself could wrap. An error here or in the
        // loop's reads leaves the checkpoints decoded so far in the block, so callers must look at
        // the result before using it.
        if (num_docs > std::numeric_limits<std::uint32_t>::max() - doc ||
            num_bytes > std::numeric_limits<std::uint64_t>::max() - byte) {
            return std::unexpected(IoError::invalid_data("doc store skip index: checkpoint ranges overflow"));
        }
        const Checkpoint c{{doc, doc + num_docs}, {byte, byte + num_bytes}};
        m_checkpoints.push_back(c);
        doc = c.doc_range.end;
        byte = c.byte_range.end;
    }
    return {};
}

}  // namespace fendra::store
