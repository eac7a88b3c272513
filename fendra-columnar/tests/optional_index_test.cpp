/*
 * Checks an index of non-null rows by writing it to bytes, opening those bytes again and comparing
 * its answers with a plain list or bool vector of the same rows. rank counts the non-null rows
 * below a row, rank_if_exists gives that count only for a non-null row, and a select cursor goes
 * the other way, from rank to row. Rows are grouped in blocks of 65536, stored sparse or dense by
 * how many they hold, so the tests aim at the switch between the forms, at empty blocks and at
 * block edges. Ranks must be given to a cursor in ascending order, and the tests step or sort them
 * accordingly.
 */
#include "fendra-columnar/src/column_index/optional_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fendra-columnar/tests/test_util.hpp"

namespace fendra::columnar {
namespace {

// Rows must be ascending. The copy for keep is made before the bytes are moved into the index,
// since afterwards the local vector no longer holds them. A failed open throws and so ends the
// calling test.
OptionalIndex build_index(const std::vector<std::uint32_t>& rows, std::uint32_t num_rows, std::vector<std::uint8_t>* keep = nullptr) {
    std::vector<std::uint8_t> bytes;
    serialize_optional_index(rows, num_rows, bytes);
    if (keep) *keep = bytes;
    auto idx = OptionalIndex::open(SharedBytes::from_vector(std::move(bytes)));
    if (!idx) throw std::runtime_error(idx.error().display());
    return *idx;
}

TEST(OptionalIndex, BlockFormsAtTheDenseThreshold) {
    struct Case {
        const char* name;
        std::uint32_t count;
        std::size_t block_bytes;
        bool dense;
        std::uint32_t meta_high;
    };
    // A sparse block takes 2 bytes a row and a dense one a fixed 1024 words of 10 bytes, 10240. At
    // 5120 rows both cost the same, and from there on the dense form is used. The entry stores the
    // count minus one, so that a full block's 65536 fits 16 bits as 0xFFFF.
    const Case cases[] = {
        {"5119 rows sparse", 5119, 10238, false, 5118},
        {"5120 rows dense", 5120, 10240, true, 5119},
        {"full block", 65536, 10240, true, 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> rows(c.count);
        // Steps of 12 spread the rows yet keep them in block 0: 5119 * 12 = 61428, below 65536.
        for (std::uint32_t i = 0; i < c.count; ++i) rows[i] = c.count == 65536 ? i : i * 12;
        std::vector<std::uint8_t> bytes;
        const OptionalIndex idx = build_index(rows, 65536, &bytes);
        // VInt 65536 = 3 bytes, then the block, one u32 entry, the u16 count.
        ASSERT_EQ(bytes.size(), 3 + c.block_bytes + 4 + 2);
        // The upper half of the entry is the count minus one.
        EXPECT_EQ(load_u32_le(bytes.data() + 3 + c.block_bytes) >> 16, c.meta_high);
        EXPECT_EQ(idx.block_meta(0).dense, c.dense);
        EXPECT_EQ(idx.num_non_null_rows(), c.count);
        auto cursor = idx.select_cursor();
        for (std::uint32_t r = 0; r < c.count; ++r) ASSERT_EQ(cursor.select(r), rows[r]);
    }
}

TEST(OptionalIndex, SparseBlocksFarApart) {
    std::vector<std::uint8_t> bytes;
    // 199999 is 3 * 65536 + 3391, so it lies in block 3, and blocks 1 and 2 hold nothing but must
    // still answer.
    const OptionalIndex idx = build_index({0, 199999}, 200000, &bytes);
    EXPECT_EQ(idx.num_blocks(), 4u);
    EXPECT_EQ(idx.block_meta(1).sparse_len, 0);
    EXPECT_EQ(idx.block_meta(2).sparse_len, 0);
    EXPECT_EQ(idx.rank(150000), 1u);
    EXPECT_FALSE(idx.rank_if_exists(150000).has_value());
    EXPECT_EQ(idx.rank(200000), 2u);
    // Rows past the end are allowed: rank stays at the total and contains is false.
    EXPECT_EQ(idx.rank(4'000'000'000u), 2u);
    EXPECT_EQ(idx.rank_if_exists(199999), 1u);
    EXPECT_FALSE(idx.contains(4'000'000'000u));
    auto cursor = idx.select_cursor();
    EXPECT_EQ(cursor.select(0), 0u);
    EXPECT_EQ(cursor.select(1), 199999u);
    // The end is excluded, so this asks for rows 149999 and 150000; just row 0 lies below them.
    EXPECT_EQ(idx.ranks(149999, 150001), (std::vector<std::uint32_t>{1, 1}));
}

TEST(OptionalIndex, NoNonNullRow) {
    std::vector<std::uint8_t> bytes;
    const OptionalIndex idx = build_index({}, 1000, &bytes);
    // 68 87 is 104 + 7 * 128 = 1000 rows, followed by a u16 block count of 0: a block without rows
    // gets no entry.
    EXPECT_EQ(testing::hex(bytes), "68 87 00 00");
    // Besides rows inside the column, this asks for the first one past its end and for one beyond
    // block 0.
    for (std::uint32_t r : {0u, 999u, 1000u, 70000u}) {
        EXPECT_EQ(idx.rank(r), 0u);
        EXPECT_FALSE(idx.rank_if_exists(r).has_value());
    }
}

TEST(OptionalIndex, DenseWordRanks) {
    // Rows 0..5119 of the block, except word 1 (positions 64..127) is empty.
    std::vector<std::uint32_t> rows;
    // 5300 rows less the 64 of word 1 leave 5236, enough for the dense form.
    for (std::uint32_t i = 0; i < 5300; ++i) {
        if (i < 64 || i >= 128) rows.push_back(i);
    }
    std::vector<std::uint8_t> bytes;
    const OptionalIndex idx = build_index(rows, 10000, &bytes);
    ASSERT_TRUE(idx.block_meta(0).dense);
    const std::uint8_t* block = bytes.data() + 2;  // VInt 10000 is 2 bytes
    // Word k's stored rank: non-null rows below 64 k.
    EXPECT_EQ(block[1 * 10 + 8] | block[1 * 10 + 9] << 8, 64);
    EXPECT_EQ(block[2 * 10 + 8] | block[2 * 10 + 9] << 8, 64);
    EXPECT_EQ(block[3 * 10 + 8] | block[3 * 10 + 9] << 8, 128);
    auto cursor = idx.select_cursor();
    EXPECT_EQ(cursor.select(63), 63u);
    EXPECT_EQ(cursor.select(64), 128u);  // in-block rank equal to word 2's stored rank, word 1 skipped
}

TEST(OptionalIndex, AnswersLikeABoolVectorAtEveryDensity) {
    const std::uint32_t num_rows = 1'000'000;
    // At 0.078 a block expects about 5112 rows, right beside the dense threshold of 5120, so
    // chance puts blocks on both sides of it.
    for (double density : {0.0, 0.0005, 0.05, 0.078, 0.3, 0.9, 1.0}) {
        SCOPED_TRACE(density);
        std::mt19937 rng(static_cast<unsigned>(density * 1000));
        std::vector<bool> model(num_rows);
        std::vector<std::uint32_t> rows;
        // Density varies by block so that sparse, dense and empty blocks sit side by side.
        for (std::uint32_t r = 0; r < num_rows; ++r) {
            const double d = ((r >> 16) % 3 == 1) ? density / 4 : density;
            // The second test makes density 1.0 fill its blocks whatever the draw gives. Blocks at
            // a quarter of the density stay mixed even then.
            if (std::uniform_real_distribution<double>(0, 1)(rng) < d || (d >= 1.0)) {
                model[r] = true;
                rows.push_back(r);
            }
        }
        const OptionalIndex idx = build_index(rows, num_rows);
        ASSERT_EQ(idx.num_rows(), num_rows);
        ASSERT_EQ(idx.num_non_null_rows(), rows.size());
        std::uint32_t rank = 0;
        for (std::uint32_t r = 0; r < num_rows; ++r) {
            ASSERT_EQ(idx.contains(r), model[r]) << r;
            ASSERT_EQ(idx.rank(r), rank) << r;
            ASSERT_EQ(idx.rank_if_exists(r), model[r] ? std::optional<std::uint32_t>(rank) : std::nullopt) << r;
            // Added after the checks, because a row's rank counts the rows below it and not the
            // row itself.
            rank += model[r];
        }
        EXPECT_EQ(idx.rank(num_rows), rank);
        auto cursor = idx.select_cursor();
        // Visits ranks 0, 1, 3, 4, 6, 7 and so on, so the cursor has to manage steps of one and of
        // two.
        for (std::uint32_t k = 0; k < rows.size(); k += 1 + (k % 3)) ASSERT_EQ(cursor.select(k), rows[k]) << k;
    }
}

// 10M rows (153 blocks): rank and contains are checked at every block edge and at sampled rows, select at the first and
// last rank of every block and at sampled ranks, all against a vector<bool>. One test per density, so that they run
// side by side.
class OptionalIndexTenMillionRows : public ::testing::TestWithParam<double> {};

TEST_P(OptionalIndexTenMillionRows, AnswersLikeABoolVector) {
    const std::uint32_t num_rows = 10'000'000;
    // Rounds up: 10,000,000 / 65536 is 152.6, so the last of the 153 blocks is only partly filled.
    const std::uint32_t num_blocks = (num_rows + kRowsPerOptionalBlock - 1) / kRowsPerOptionalBlock;
    const double density = GetParam();
    std::mt19937 rng(static_cast<unsigned>(density * 1000) + 17);
    std::vector<bool> model(num_rows);
    std::vector<std::uint32_t> rows;
    // Every third block at a quarter of the density and every seventh empty, so block kinds sit side by side.
    std::bernoulli_distribution full(density), quarter(density / 4);
    for (std::uint32_t r = 0; r < num_rows; ++r) {
        const std::uint32_t block = r / kRowsPerOptionalBlock;
        // Blocks 6, 13, 20 and so on stay empty, except at density 1.0, where no block is left
        // out.
        if (block % 7 == 6 && density < 1.0) continue;
        if (block % 3 == 1 ? quarter(rng) : full(rng)) {
            model[r] = true;
            rows.push_back(r);
        }
    }
    const OptionalIndex idx = build_index(rows, num_rows);
    ASSERT_EQ(idx.num_rows(), num_rows);
    ASSERT_EQ(idx.num_non_null_rows(), rows.size());

    // The last two probes lie past the end, where rank must give the total and contains must be
    // false.
    std::vector<std::uint32_t> probes = {0, 1, num_rows - 1, num_rows, num_rows + 1};
    // The edge of the last block, 153 * 65536 = 10,027,008, is past the last row, so its probes
    // test the end as well.
    for (std::uint32_t b = 1; b <= num_blocks; ++b) {
        const std::uint32_t edge = b * kRowsPerOptionalBlock;
        for (std::uint32_t r : {edge - 2, edge - 1, edge, edge + 1}) probes.push_back(r);
    }
    for (int i = 0; i < 20'000; ++i) probes.push_back(rng() % num_rows);
    // Sorted so that the expected rank can be built in one pass over the model, however many
    // probes there are.
    std::sort(probes.begin(), probes.end());
    std::uint32_t rank = 0;  // non-null rows below the probe
    std::uint32_t scanned = 0;
    for (std::uint32_t p : probes) {
        // Stops at num_rows, as a probe may be larger than the model. The count covers rows below
        // p and leaves p out.
        for (; scanned < std::min(p, num_rows); ++scanned) rank += model[scanned];
        const bool in = p < num_rows && model[p];
        ASSERT_EQ(idx.contains(p), in) << p;
        ASSERT_EQ(idx.rank(p), rank) << p;
        ASSERT_EQ(idx.rank_if_exists(p), in ? std::optional<std::uint32_t>(rank) : std::nullopt) << p;
    }

    std::vector<std::uint32_t> ranks;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        // When two neighbouring non-null rows lie in different blocks, k - 1 is the last rank of
        // one and k the first of the next, even if empty blocks lie between.
        if (rows[k] / kRowsPerOptionalBlock != rows[k - 1] / kRowsPerOptionalBlock) {
            ranks.push_back(static_cast<std::uint32_t>(k - 1));
            ranks.push_back(static_cast<std::uint32_t>(k));
        }
    }
    // At density 0.0 there is no rank to ask for: rows.size() - 1 would wrap and the modulo would
    // divide by zero.
    if (!rows.empty()) {
        ranks.push_back(0);
        ranks.push_back(static_cast<std::uint32_t>(rows.size() - 1));
        for (int i = 0; i < 20'000; ++i) ranks.push_back(static_cast<std::uint32_t>(rng() % rows.size()));
    }
    std::sort(ranks.begin(), ranks.end());  // the cursor only moves forward
    auto cursor = idx.select_cursor();
    for (std::uint32_t k : ranks) ASSERT_EQ(cursor.select(k), rows[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Densities, OptionalIndexTenMillionRows,
                         ::testing::Values(0.0, 0.0005, 0.05, 0.078, 0.3, 0.9, 1.0));

TEST(OptionalIndex, OpenRejectsMalformedBytes) {
    std::vector<std::uint8_t> good;
    // Both blocks are sparse: rows 1 and 5 in block 0, row 70000 in block 1. The bytes are a
    // 3-byte VInt, 6 bytes of rows, two 4-byte entries and the u16 block count, 19 in all.
    serialize_optional_index(std::vector<std::uint32_t>{1, 5, 70000}, 100000, good);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Works on a copy, so each case has one changed byte. Offsets count from the end, where 1 is
    // the last byte: patched(2, 3) raises the block count from 2 to 3, and patched(10, 0x07) gives
    // the first entry block id 7 where only ids 0 and 1 exist.
    auto patched = [&](std::size_t at_from_end, std::uint8_t v) {
        auto b = good;
        b[b.size() - at_from_end] = v;
        return b;
    };
    // The block count is read from the last two bytes. So 85 09 00 claims nine entries, 36 bytes,
    // with a single byte in front of it, and in 05 00 00 the VInt is the lone 05, which lacks its
    // closing bit.
    const Case cases[] = {
        {"one byte", {0x00}},
        {"VInt cut", {0x05, 0x00, 0x00}},
        {"metadata past the bytes", {0x85, 0x09, 0x00}},
        {"block count too high", patched(2, 3)},
        {"block past the data", patched(8, 0x20)},           // first entry's count high byte: 2^13 rows
        {"block id out of order", patched(7, 0x01)},        // second entry's id high byte
        {"block id past the rows", patched(10, 0x07)},      // first entry's id low byte
        {"dense block without its bytes", std::vector<std::uint8_t>{0x80, 0x84, 0x00, 0x00, 0x00, 0x14, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = OptionalIndex::open(SharedBytes::from_vector(c.bytes));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData);
    }
    // The unpatched bytes open, so the patched cases fail because of their one changed byte.
    EXPECT_TRUE(OptionalIndex::open(SharedBytes::from_vector(good)).has_value());
}

}  // namespace
}  // namespace fendra::columnar
