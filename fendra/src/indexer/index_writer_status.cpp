/*
 * Hands out receiving ends under a shared lock until a kill takes the stored one away for good.
 */
#include "fendra/src/indexer/index_writer_status.hpp"

#include <mutex>

namespace fendra::indexer {

std::optional<OperationReceiver> IndexWriterStatus::operation_receiver() const {
    std::shared_lock lock(m_lock);
    return m_receiver;
}

IndexWriterBomb IndexWriterStatus::create_bomb() { return IndexWriterBomb(shared_from_this()); }

void IndexWriterStatus::kill() {
    m_alive.store(false, std::memory_order_relaxed);
    // Declared before the lock, so the taken receiver is destroyed with the lock already released.
    std::optional<OperationReceiver> taken;
    std::unique_lock lock(m_lock);
    if (m_receiver) {
        taken.emplace(std::move(*m_receiver));
        m_receiver.reset();
    }
    lock.unlock();
}

}  // namespace fendra::indexer
