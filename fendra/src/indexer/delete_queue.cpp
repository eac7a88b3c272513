/*
 * Hands delete operations from a pending list to independent cursors through a chain of immutable
 * blocks. A cursor that runs off its block asks for the next one, which flushes the pending list
 * if no successor is linked yet. Locks are taken in the order link, then queue.
 */
#include "fendra/src/indexer/delete_queue.hpp"

#include <mutex>

namespace fendra::indexer {

DeleteQueue::DeleteQueue() : m_state(std::make_shared<detail::DeleteQueueState>()) {}

void DeleteQueue::push(DeleteOperation operation) const {
    std::unique_lock lock(m_state->mutex);
    m_state->pending.push_back(std::move(operation));
}

DeleteCursor DeleteQueue::cursor() const {
    std::shared_ptr<const detail::DeleteBlock> block;
    {
        std::shared_lock lock(m_state->mutex);
        block = m_state->last_block.lock();
    }
    // The queue's reference is weak, so the newest block may be gone. The second look under the
    // exclusive lock keeps two callers from each creating an anchor; the empty block made here
    // gives later operations something to link to.
    if (!block) {
        std::unique_lock lock(m_state->mutex);
        block = m_state->last_block.lock();
        if (!block) {
            block = std::make_shared<const detail::DeleteBlock>(std::vector<DeleteOperation>{}, *this);
            m_state->last_block = block;
        }
    }
    const std::size_t end = block->operations.size();
    return DeleteCursor(std::move(block), end);
}

std::shared_ptr<const detail::DeleteBlock> DeleteQueue::flush() const {
    std::unique_lock lock(m_state->mutex);
    if (m_state->pending.empty()) return nullptr;
    std::vector<DeleteOperation> operations;
    operations.swap(m_state->pending);
    auto block = std::make_shared<const detail::DeleteBlock>(std::move(operations), *this);
    // Set under the same lock that empties the pending list, so a new cursor cannot start at the
    // old block's end once the flush is done.
    m_state->last_block = block;
    return block;
}

namespace detail {

DeleteBlock::~DeleteBlock() {
    std::shared_ptr<const DeleteBlock> run = std::move(next);
    // Stops at the first block someone else still holds, since that holder needs the rest of the
    // chain.
    while (run && run.use_count() == 1) {
        std::shared_ptr<const DeleteBlock> after = std::move(run->next);
        run = std::move(after);
    }
}

std::shared_ptr<const DeleteBlock> DeleteBlock::next_block() const {
    {
        std::shared_lock lock(link_mutex);
        if (next) return next;
    }
    std::unique_lock lock(link_mutex);
    // Another cursor may have linked the successor between the two locks; writer is then already
    // empty and must not be dereferenced.
    if (next) return next;
    auto block = writer->flush();
    if (!block) return nullptr;
    next = std::move(block);
    writer.reset();
    return next;
}

}  // namespace detail

bool DeleteCursor::load() {
    // A loop, because the block reached may itself hold no operation at this position.
    while (m_pos >= m_block->operations.size()) {
        auto next = m_block->next_block();
        if (!next) return false;
        m_block = std::move(next);
        m_pos = 0;
    }
    return true;
}

const DeleteOperation* DeleteCursor::get() { return load() ? &m_block->operations[m_pos] : nullptr; }

bool DeleteCursor::advance() {
    if (!load()) return false;
    ++m_pos;
    return true;
}

void DeleteCursor::skip_to(std::uint64_t target) {
    while (const DeleteOperation* op = get()) {
        if (op->opstamp >= target) return;
        advance();
    }
}

}  // namespace fendra::indexer
