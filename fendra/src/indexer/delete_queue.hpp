#pragma once
// DeleteQueue: the index writer's broadcast list of delete operations. Every consumer (each indexing worker, each
// segment entry of the segment register, each merge) walks it with a DeleteCursor of its own and sees every
// operation pushed after it joined; nothing is copied per consumer.
//
// Layout: operations are pushed into a pending list; they are moved into an immutable, shared Block only when
// some cursor has read everything before them and asks for more. Each block links to the next one: while the next
// block does not exist the link holds the queue (the "writer" state), afterwards the block ("closed"). The queue
// keeps only a weak reference to its newest block, and a block keeps its successor alive once linked, so a block
// is freed as soon as no cursor stands at or before it.
//
// Reading takes no lock except at the end of a block (the link's lock and, to flush pending operations, the
// queue's); two cursors reaching one block end together get the same next block.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "fendra/src/indexer/delete_target.hpp"

namespace fendra::indexer {

struct DeleteOperation {
    std::uint64_t opstamp = 0;
    std::shared_ptr<const DeleteTarget> target;
};

class DeleteQueue;

namespace detail {
struct DeleteQueueState;
struct DeleteBlock;
}  // namespace detail

class DeleteCursor {
public:
    // The operation the cursor stands on, or none at the end of the queue (a later push can give it one).
    [[nodiscard]] const DeleteOperation* get();
    // Moves past the current operation; false at the end.
    bool advance();
    // Moves past every operation whose opstamp is below `target`.
    void skip_to(std::uint64_t target);

    // Two cursors are equal when they stand at the same place of the same queue.
    friend bool operator==(const DeleteCursor& a, const DeleteCursor& b) noexcept {
        return a.m_block == b.m_block && a.m_pos == b.m_pos;
    }

private:
    friend class DeleteQueue;
    DeleteCursor(std::shared_ptr<const detail::DeleteBlock> block, std::size_t pos)
        : m_block(std::move(block)), m_pos(pos) {}
    // True when the cursor stands on an operation, moving to the next block when the current one is used up.
    bool load();

    std::shared_ptr<const detail::DeleteBlock> m_block;
    std::size_t m_pos = 0;
};

class DeleteQueue {
public:
    DeleteQueue();

    void push(DeleteOperation operation) const;
    // A cursor after every operation already moved into a block: it sees the pending ones and all later ones.
    [[nodiscard]] DeleteCursor cursor() const;

private:
    friend struct detail::DeleteBlock;
    explicit DeleteQueue(std::shared_ptr<detail::DeleteQueueState> state) : m_state(std::move(state)) {}
    // Moves the pending operations into a new newest block; none when nothing is pending.
    [[nodiscard]] std::shared_ptr<const detail::DeleteBlock> flush() const;

    std::shared_ptr<detail::DeleteQueueState> m_state;
};

namespace detail {

struct DeleteQueueState {
    std::shared_mutex mutex;
    std::vector<DeleteOperation> pending;
    std::weak_ptr<const DeleteBlock> last_block;
};

struct DeleteBlock {
    DeleteBlock(std::vector<DeleteOperation> ops, DeleteQueue queue) : operations(std::move(ops)), writer(std::move(queue)) {}
    // Frees a long run of linked blocks one after the other instead of by recursion.
    ~DeleteBlock();

    // The following block, made from the queue's pending operations on first demand; none while nothing is pending.
    [[nodiscard]] std::shared_ptr<const DeleteBlock> next_block() const;

    const std::vector<DeleteOperation> operations;
    mutable std::shared_mutex link_mutex;
    // Writer state while `next` is empty; cleared once closed, so a block does not keep the queue alive after it.
    mutable std::optional<DeleteQueue> writer;
    mutable std::shared_ptr<const DeleteBlock> next;
};

}  // namespace detail

}  // namespace fendra::indexer
