/*
 * Checks the index over a table's blocks: how a block's last key is shortened, and the bytes
 * written from the collected keys and addresses. The builder is used in a fixed order: add a
 * block, shorten its last key once the next block's first key is known, then add that next block.
 * The output is compared with a transducer and an address store built separately from the same
 * entries.
 */
#include "fendra-sstable/src/sstable_index_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fendra-fst/src/raw/build.hpp"
#include "fendra-fst/src/raw/fst.hpp"
#include "fendra-sstable/src/block_addr_store.hpp"
#include "fendra-sstable/tests/block_fixture.hpp"

namespace fendra::sstable {
namespace {

using testing::bytes_of;
using Bytes = std::vector<std::uint8_t>;

TEST(KeyShortening, KeepsTheKeyBetweenTheBlocks) {
    struct Case {
        const char* name;
        std::string left;
        std::string right;
        std::string expected;
    };
    // In abcxyz and abd the first difference is c against d. The byte after it, x, becomes y and
    // the rest is dropped; raising c itself would give abd, which is no longer below the next key.
    const Case cases[] = {
        {"raises the byte after the first difference", "abcxyz", "abd", "abcy"},
        {"a prefix of the next key stays", "ab", "abc", "ab"},
        {"differs at the first byte", "ab", "b", "ac"},
        {"0xFF bytes cannot be raised", "a\xFF\xFF", "b", "a\xFF\xFF"},
        {"skips 0xFF bytes to the first that can be raised", "a\xFF\x10\x20", "b", "a\xFF\x11"},
        {"nothing after the difference", "ab", "ac", "ab"},
        {"empty left key", "", "a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes left(c.left.begin(), c.left.end());
        shorten_last_key(left, bytes_of(c.right));
        EXPECT_EQ(std::string(left.begin(), left.end()), c.expected);
        // Whatever it became, it still lies between the old key and the next one.
        EXPECT_FALSE(std::ranges::lexicographical_compare(left, bytes_of(c.left)));
        // Strictly below: an equal key would draw lookups of the next block's first key into this
        // block.
        EXPECT_TRUE(std::ranges::lexicographical_compare(left, bytes_of(c.right)));
    }
}

TEST(KeyShorteningDeathTest, NextKeyNotGreaterStops) {
    for (const char* right : {"abc", "abb", "ab", ""}) {
        SCOPED_TRACE(right);
        Bytes left{'a', 'b', 'c'};
        // The text is a regular expression, hence the escaped brackets and dots. The call runs in
        // a child process, so left keeps its value here.
        EXPECT_DEATH(shorten_last_key(left, bytes_of(right)), "assertion failed: &left\\[\\.\\.\\] < right");
    }
}

Bytes serialize(const SSTableIndexBuilder& builder, std::uint64_t& fst_len) {
    VecSink sink;
    CountingWriter out(sink);
    fst_len = MUST(builder.serialize(out));
    MUST(out.flush());
    return sink.take();
}

TEST(IndexSerializing, AtMostOneBlockWritesNothing) {
    SSTableIndexBuilder builder;
    // Starting from 99 shows that the 0 is really written.
    std::uint64_t fst_len = 99;
    EXPECT_TRUE(serialize(builder, fst_len).empty());
    EXPECT_EQ(fst_len, 0u);
    builder.shorten_last_key(bytes_of("ignored: no block yet"));
    builder.add_block(bytes_of("zz"), {0, 4100}, 0);
    EXPECT_TRUE(serialize(builder, fst_len).empty());
    EXPECT_EQ(fst_len, 0u);
}

TEST(IndexSerializing, TransducerOfShortenedKeysThenStore) {
    SSTableIndexBuilder builder;
    builder.add_block(bytes_of("abcxyz"), {0, 100}, 0);
    builder.shorten_last_key(bytes_of("abd"));
    builder.add_block(bytes_of("b"), {100, 250}, 10);
    // b differs from c at its only byte, so it stays; zebra, the last block's key, has no
    // successor to be shortened against.
    builder.shorten_last_key(bytes_of("c"));
    builder.add_block(bytes_of("zebra"), {250, 300}, 25);
    std::uint64_t fst_len = 0;
    const Bytes bytes = serialize(builder, fst_len);

    // Each key maps to its block's position, which is also the order of the addresses in the
    // store.
    const std::pair<std::string, fst::Output> entries[] = {{"abcy", 0}, {"b", 1}, {"zebra", 2}};
    const Bytes expected_fst = MUST(fst::build_fst_image(entries));
    ASSERT_EQ(fst_len, expected_fst.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fst_len)), expected_fst);

    BlockAddrStoreWriter store;
    for (const BlockMeta& b : builder.blocks()) store.write(b.block_addr);
    Bytes expected_store;
    store.serialize(expected_store);
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(fst_len), bytes.end()), expected_store);
}

}  // namespace
}  // namespace fendra::sstable
