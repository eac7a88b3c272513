/*
 * Checks that a mutable bit set, the bytes it serializes to and the read-only sets opened on those
 * bytes agree on length, membership and order. Most tests build a set in memory, write it with
 * serialize and open the result again, without touching a file. The expected bytes fix the layout:
 * a little-endian 32-bit max value, then little-endian 64-bit words. Bytes that break this layout
 * come back as errors, while misuse by the caller, such as an element out of range, stops the
 * process.
 */
#include "fendra-common/src/bitset.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "fendra-common/src/alive_bitset.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes serialized(const BitSet& set) {
    Bytes out;
    set.serialize(out);
    return out;
}

// The byte vector is a temporary, so the returned set must itself keep the bytes it reads from
// alive.
ReadOnlyBitSet reopen(const BitSet& set) { return MUST(ReadOnlyBitSet::open(SharedBytes::from_vector(serialized(set)))); }

TEST(BitSet, FullSets) {
    struct Case {
        std::uint32_t max_value;
        std::vector<std::uint64_t> words;
    };
    // 64 fills exactly one word with no empty word after it, and 65 starts a second. For 100 the
    // second word holds 100 - 64 = 36 low bits; bits above the max value must stay clear, or the
    // words would hold more set bits than len reports.
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {64, {~0ULL}},
        {65, {~0ULL, 1}},
        {100, {~0ULL, (1ULL << 36) - 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_value);
        const BitSet set = BitSet::with_max_value_and_full(c.max_value);
        EXPECT_EQ(std::vector<std::uint64_t>(set.words().begin(), set.words().end()), c.words);
        EXPECT_EQ(set.len(), c.max_value);
    }
}

TEST(BitSet, GoldenBytesOfTheDeletesFile) {
    struct Case {
        const char* name;
        BitSet set;
        Bytes bytes;
    };
    // 100 is 0x64 and takes two words: twelve 0xFF bytes cover 96 bits and 0x0F the last four,
    // with zeros up to the word's end. Docs 0 and 2 give 1 + 4 = 5.
    const Case cases[] = {
        {"empty", BitSet::with_max_value(0), {0, 0, 0, 0}},
        {"full 100",
         BitSet::with_max_value_and_full(100),
         {0x64, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0}},
        {"two docs of 3",
         [] {
             BitSet s = BitSet::with_max_value(3);
             s.insert(0);
             s.insert(2);
             return s;
         }(),
         {3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serialized(c.set), c.bytes);
    }
    // Opens the expected bytes rather than freshly written ones, so reading is checked against the
    // fixed layout too. Doc 99 is the last one below the max value.
    const AliveBitSet alive = MUST(AliveBitSet::open(SharedBytes::from_vector(cases[1].bytes)));
    EXPECT_EQ(alive.bitset().max_value(), 100u);
    EXPECT_EQ(alive.num_alive_docs(), 100u);
    EXPECT_TRUE(alive.is_alive(99));
}

TEST(BitSet, CountIsKeptByEveryMutation) {
    BitSet set = BitSet::with_max_value(200);
    set.insert(5);
    // A repeated insert, like the removal of an absent element below, changes no bit, so the count
    // must not move either.
    set.insert(5);
    EXPECT_EQ(set.len(), 1u);
    set.remove(7);
    EXPECT_EQ(set.len(), 1u);
    set.insert(199);
    EXPECT_TRUE(set.contains(199));
    set.remove(5);
    EXPECT_EQ(set.len(), 1u);
    EXPECT_FALSE(set.contains(5));
}

TEST(BitSet, FirstNonEmptyWord) {
    BitSet set = BitSet::with_max_value(64 * 4);
    // Element 131 is bit 3 of word 2. The search answers with the word's index, not the element,
    // and its start position is included.
    set.insert(64 * 2 + 3);
    EXPECT_EQ(set.first_non_empty_word(0), 2u);
    EXPECT_EQ(set.first_non_empty_word(2), 2u);
    EXPECT_EQ(set.first_non_empty_word(3), std::nullopt);  // the last word is zero
    EXPECT_EQ(set.first_non_empty_word(4), std::nullopt);  // start at the number of words
    EXPECT_EQ(set.first_non_empty_word(100), std::nullopt);
}

TEST(BitSet, IntersectUpdateRecountsLen) {
    BitSet a = BitSet::with_max_value_and_full(130);
    BitSet b = BitSet::with_max_value(130);
    // The elements sit on both sides of the first word boundary, at the very start and at the last
    // place of the third word. As the other set is full, the result equals this one, and a length
    // left at 130 would show that it was not counted anew.
    for (std::uint32_t e : {0u, 63u, 64u, 129u}) b.insert(e);
    a.intersect_update(reopen(b));
    EXPECT_EQ(a.len(), 4u);
    EXPECT_TRUE(a.contains(129));
    EXPECT_FALSE(a.contains(1));
}

struct RecordingSink {
    Bytes bytes;
    int flushes = 0;
    bool fail_write = false;
    IoResult<void> write_all(std::span<const std::uint8_t> b) {
        // Fails before storing anything, as a full disk would.
        if (fail_write) return std::unexpected(IoError::from_errno(ENOSPC));
        bytes.insert(bytes.end(), b.begin(), b.end());
        return {};
    }
    IoResult<void> flush() {
        ++flushes;
        return {};
    }
};

TEST(BitSet, SerializeToASinkFlushesAndPassesErrorsUp) {
    const BitSet set = BitSet::with_max_value_and_full(10);
    RecordingSink sink;
    ASSERT_TRUE(set.serialize(sink).has_value());
    EXPECT_EQ(sink.bytes, serialized(set));
    EXPECT_EQ(sink.flushes, 1);
    RecordingSink failing;
    failing.fail_write = true;
    const auto r = set.serialize(failing);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().os_code(), ENOSPC);
    // The first failed write must end serialize, so flush is not reached.
    EXPECT_EQ(failing.flushes, 0);
}

TEST(ReadOnlyBitSet, CorruptFilesAreRejectedAtOpen) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // The ragged case has 12 bytes after the header, one word and a half. Max value 100 needs two
    // words but eight bytes hold one. For 4294967295, rounding up in 32 bits would wrap: adding 63
    // gives 62, which divides to 0 words and would let the header pass.
    const Case cases[] = {
        {"empty", {}, "bitset: 0 bytes, shorter than its 4-byte header"},
        {"three bytes", {1, 0, 0}, "bitset: 3 bytes, shorter than its 4-byte header"},
        {"ragged word area", Bytes(4 + 12, 0), "bitset: word area of 12 bytes is not a whole number of 8-byte words"},
        {"words too few for max value", {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "bitset: 1 words cannot hold max value 100"},
        {"huge max value, no words", {0xFF, 0xFF, 0xFF, 0xFF}, "bitset: 0 words cannot hold max value 4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = AliveBitSet::open(SharedBytes::from_vector(c.bytes));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData);
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(AliveBitSet, BitsAboveMaxValueCountButAreNeverYielded) {
    // max value 3, word 0b1101: docs 0 and 2 alive, bit 3 lies at the max value.
    const Bytes bytes = {3, 0, 0, 0, 0x0D, 0, 0, 0, 0, 0, 0, 0x80};
    const AliveBitSet alive = MUST(AliveBitSet::open(SharedBytes::from_vector(bytes)));
    // 0x0D has three bits set and the final 0x80 sets bit 63, so counting whole words gives 4.
    // Listing the docs stops at max value 3 and yields only 0 and 2. The alive count is therefore
    // exact only when the bits above the max value are zero.
    EXPECT_EQ(alive.num_alive_docs(), 4u);
    EXPECT_EQ(alive.bitset().to_vector(), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_TRUE(alive.is_deleted(1));
    const Bytes plain = {3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    const AliveBitSet two = MUST(AliveBitSet::open(SharedBytes::from_vector(plain)));
    EXPECT_EQ(two.num_alive_docs(), 2u);
    auto it = two.iter_alive();
    EXPECT_EQ(it.next(), 0u);
    EXPECT_EQ(it.next(), 2u);
    EXPECT_EQ(it.next(), std::nullopt);
}

TEST(AliveBitSet, OpenIsAViewOnTheFileBytes) {
    const SharedBytes bytes = SharedBytes::from_vector(serialized(BitSet::with_max_value_and_full(70)));
    const AliveBitSet alive = MUST(AliveBitSet::open(bytes));
    // The words start right behind the 4-byte header in the caller's buffer; a copy would have
    // another address.
    EXPECT_EQ(alive.bitset().data().data(), bytes.data() + 4);
}

TEST(ReadOnlyBitSet, RandomSetsRoundTripAndIntersect) {
    std::mt19937 rng(17);
    // The sizes lie just below, on and just above a word boundary, plus larger ones with a partly
    // used last word. With max value 1 each draw is 0, so both sets hold a single element.
    for (std::uint32_t max_value : {1u, 63u, 64u, 65u, 1000u, 4097u}) {
        SCOPED_TRACE(max_value);
        BitSet a = BitSet::with_max_value(max_value);
        BitSet b = BitSet::with_max_value(max_value);
        // Ordered std::set objects serve as the reference: they drop repeated draws and list
        // elements in ascending order, as to_vector must.
        std::set<std::uint32_t> sa, sb;
        for (int k = 0; k < 200; ++k) {
            const std::uint32_t x = rng() % max_value, y = rng() % max_value;
            a.insert(x);
            sa.insert(x);
            b.insert(y);
            sb.insert(y);
        }
        EXPECT_EQ(a.len(), sa.size());
        const ReadOnlyBitSet ra = reopen(a), rb = reopen(b);
        EXPECT_EQ(ra.to_vector(), std::vector<std::uint32_t>(sa.begin(), sa.end()));
        EXPECT_EQ(ra.len(), sa.size());
        for (std::uint32_t e = 0; e < max_value; ++e) ASSERT_EQ(ra.contains(e), sa.count(e) == 1) << e;
        std::vector<std::uint32_t> both;
        for (std::uint32_t e : sa) {
            if (sb.count(e)) both.push_back(e);
        }
        EXPECT_EQ(ReadOnlyBitSet::intersect(ra, rb).to_vector(), both);
        // A set intersected with itself must keep both its elements and its count.
        const ReadOnlyBitSet self = ReadOnlyBitSet::intersect(ra, ra);
        EXPECT_EQ(self.to_vector(), ra.to_vector());
        EXPECT_EQ(self.len(), ra.len());
        const AliveBitSet alive = AliveBitSet::intersect_words(AliveBitSet::from_bitset(a), AliveBitSet::from_bitset(b));
        EXPECT_EQ(alive.num_alive_docs(), both.size());
        EXPECT_EQ(BitSet::from_read_only(ra).len(), a.len());
    }
}

TEST(BitSetDeathTest, ContractFaults) {
    BitSet set = BitSet::with_max_value(64);
    // Max value 64 gives one word, bits 0 to 63, so 64 is the first element that would land in a
    // word the set does not have.
    EXPECT_DEATH(set.insert(64), "element outside the set's words");
    // 10 and 11 both fit in one word, so comparing word counts would not tell these sets apart;
    // the max values themselves must match.
    const ReadOnlyBitSet a = reopen(BitSet::with_max_value(10));
    const ReadOnlyBitSet b = reopen(BitSet::with_max_value(11));
    EXPECT_DEATH((void)ReadOnlyBitSet::intersect(a, b), "left.max_value\\(\\) == right.max_value\\(\\)");
}

}  // namespace
}  // namespace fendra
