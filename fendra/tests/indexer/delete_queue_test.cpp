/*
 * Checks the opstamp counter, the comparison that decides whether a delete hits a document, and
 * the queue that hands pushed deletes to cursors. Operations go in through push and come out
 * through a cursor's get, which gives nullptr at the end, followed by advance. Pending operations
 * become a block once a cursor reaches them, so where a new cursor starts depends on what others
 * have already read. The last two tests race threads over block ends and free a long chain of
 * blocks.
 */
#include "fendra/src/indexer/delete_queue.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fendra/src/indexer/doc_opstamp_mapping.hpp"
#include "fendra/src/indexer/stamper.hpp"

namespace fendra::indexer {
namespace {

// The cursor is taken by reference and left at the end, so a test that still needs the position
// drains a copy. A later push makes the same cursor yield again.
std::vector<std::uint64_t> drain(DeleteCursor& cursor) {
    std::vector<std::uint64_t> seen;
    while (const DeleteOperation* op = cursor.get()) {
        seen.push_back(op->opstamp);
        cursor.advance();
    }
    return seen;
}

TEST(Stamper, StampsAreConsecutiveAndRevertSetsTheNext) {
    Stamper stamper(10);
    const Stamper shared = stamper;  // copies share the counter
    EXPECT_EQ(stamper.stamp(), 10u);
    EXPECT_EQ(shared.stamp(), 11u);
    // Reverting through one copy shows in the other: the next stamp is 4 itself, and counting runs
    // on from there.
    stamper.revert(4);
    EXPECT_EQ(shared.stamp(), 4u);
    EXPECT_EQ(stamper.stamp(), 5u);
}

TEST(Stamper, ConcurrentStampsAreAllDistinct) {
    Stamper stamper(0);
    std::vector<std::vector<std::uint64_t>> seen(4);
    std::vector<std::thread> threads;
    for (auto& list : seen) {
        threads.emplace_back([&stamper, &list] {
            for (int i = 0; i < 5000; ++i) list.push_back(stamper.stamp());
        });
    }
    for (auto& t : threads) t.join();
    // Four threads take 5000 stamps each from 0, so 20000 distinct values below 20000 leave no
    // slot unhit.
    std::vector<bool> hit(20000, false);
    for (const auto& list : seen) {
        for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
        for (std::uint64_t s : list) {
            // Must stop the test here, because the next lines index the vector with s.
            ASSERT_LT(s, hit.size());
            EXPECT_FALSE(hit[s]);
            hit[s] = true;
        }
    }
}

TEST(DocToOpstampMapping, ADeleteRemovesOnlyOlderDocuments) {
    const std::vector<std::uint64_t> opstamps = {5, 7, 9};
    const auto mapping = DocToOpstampMapping::with_map(opstamps);
    EXPECT_TRUE(mapping.is_deleted(0, 6));   // added at 5, deleted at 6
    EXPECT_FALSE(mapping.is_deleted(1, 6));  // added at 7, after the delete
    EXPECT_FALSE(mapping.is_deleted(1, 7));  // the same stamp is not older
    EXPECT_TRUE(mapping.is_deleted(2, 10));
    // Without a map there is no opstamp to compare, so even a delete at 0 hits.
    EXPECT_TRUE(DocToOpstampMapping::none().is_deleted(2, 0));
}

TEST(DeleteQueue, ACursorSeesWhatIsPendingButNotWhatAnotherCursorAlreadyMoved) {
    DeleteQueue queue;
    for (std::uint64_t s : {1, 2, 3}) queue.push({s, nullptr});
    DeleteCursor early = queue.cursor();
    EXPECT_EQ(drain(early), (std::vector<std::uint64_t>{1, 2, 3}));
    // The three are in a block now: a cursor made after that starts behind them.
    DeleteCursor late = queue.cursor();
    EXPECT_EQ(late.get(), nullptr);
    queue.push({4, nullptr});
    EXPECT_EQ(drain(late), (std::vector<std::uint64_t>{4}));
    // late has already moved 4 out of the pending operations, yet early, waiting at the end of the
    // first block, still reaches it.
    EXPECT_EQ(drain(early), (std::vector<std::uint64_t>{4}));
}

TEST(DeleteQueue, CopiesMoveOnIndependently) {
    DeleteQueue queue;
    DeleteCursor first = queue.cursor();
    for (std::uint64_t s : {1, 2, 3}) queue.push({s, nullptr});
    ASSERT_TRUE(first.advance());
    DeleteCursor copy = first;
    EXPECT_EQ(drain(copy), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(first.get()->opstamp, 2u);
    // Equality compares positions: copy stands past 3 while first is still on 2, so two more steps
    // make them equal.
    EXPECT_FALSE(first == copy);
    first.advance();
    first.advance();
    EXPECT_TRUE(first == copy);
}

TEST(DeleteQueue, SkipToStopsAtTheFirstOperationAtOrPastTheTarget) {
    struct Case {
        const char* name;
        std::uint64_t target;
        std::vector<std::uint64_t> remaining;
    };
    const Case cases[] = {
        {"before everything", 0, {3, 5, 8}},
        {"exactly on one", 5, {5, 8}},
        {"between two", 6, {8}},
        {"past everything", 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteQueue queue;
        DeleteCursor cursor = queue.cursor();
        for (std::uint64_t s : {3, 5, 8}) queue.push({s, nullptr});
        // With target 6, the operations 3 and 5 are passed and 8 is left as the current one.
        cursor.skip_to(c.target);
        DeleteCursor copy = cursor;
        EXPECT_EQ(drain(copy), c.remaining);
    }
    // At the end, a later push is seen.
    DeleteQueue queue;
    DeleteCursor cursor = queue.cursor();
    queue.push({1, nullptr});
    cursor.skip_to(50);
    EXPECT_EQ(cursor.get(), nullptr);
    queue.push({60, nullptr});
    ASSERT_NE(cursor.get(), nullptr);
    EXPECT_EQ(cursor.get()->opstamp, 60u);
}

TEST(DeleteQueue, CursorsRacingToOneBlockEndGetTheSameOperations) {
    DeleteQueue queue;
    // All eight start from a cursor made before the first push, so each must see the full run from
    // 0.
    std::vector<DeleteCursor> cursors(8, queue.cursor());
    std::vector<std::vector<std::uint64_t>> seen(cursors.size());
    std::thread producer([&] {
        for (std::uint64_t s = 0; s < 2000; ++s) queue.push({s, nullptr});
    });
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < cursors.size(); ++i) {
        readers.emplace_back([&, i] {
            // The loop ends on the count, not on nullptr, which here only means that the reader
            // has caught up with the producer.
            while (seen[i].size() < 2000) {
                if (const DeleteOperation* op = cursors[i].get()) {
                    seen[i].push_back(op->opstamp);
                    cursors[i].advance();
                }
            }
        });
    }
    producer.join();
    for (auto& t : readers) t.join();
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), 2000u);
        for (std::uint64_t s = 0; s < 2000; ++s) EXPECT_EQ(list[s], s);
    }
}

TEST(DeleteQueue, ALongRunOfBlocksIsFreedWithoutDeepRecursion) {
    // Regression: freeing linked blocks by recursion overflowed the stack once a cursor held the first of many.
    DeleteQueue queue;
    // Held in an optional so that the first block can be let go at a chosen moment, while walker
    // stands at the far end.
    std::optional<DeleteCursor> holder(queue.cursor());
    DeleteCursor walker = queue.cursor();
    for (std::uint64_t s = 0; s < 300'000; ++s) {
        queue.push({s, nullptr});
        ASSERT_NE(walker.get(), nullptr);  // one block per operation
        walker.advance();
    }
    holder.reset();
    EXPECT_EQ(walker.get(), nullptr);
}

}  // namespace
}  // namespace fendra::indexer
