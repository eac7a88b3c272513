/*
 * Drives the sequential reader over bare regions of blocks, without going through a dictionary,
 * and compares the keys, values and ordinals it yields with the model that built them. Round trips
 * cover range values and key-only tables over several blocks. The other tests cut or damage the
 * region and pin down how reading may stop: cleanly at a block boundary, otherwise with an error
 * kept in the reader after advance() has returned false.
 */
#include "fendra-sstable/src/key_reader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "fendra-sstable/tests/block_fixture.hpp"

namespace fendra::sstable {
namespace {

using testing::BuiltRegion;
using testing::build_region;
using testing::random_model;
using Bytes = std::vector<std::uint8_t>;

// Range values must touch inside a block; the model's ranges touch across the whole table.
template <typename ValueReader, typename Value>
std::map<std::string, Value> read_all(const Bytes& region, std::optional<IoError>& error) {
    KeyReader<ValueReader> reader(SharedBytes::copy_of(region));
    std::map<std::string, Value> out;
    std::uint64_t expected_ordinal = 0;
    while (reader.advance()) {
        // Ordinals start at 0 and must go on across block borders without a restart.
        EXPECT_EQ(reader.term_ordinal(), expected_ordinal++);
        out[std::string(reader.key().begin(), reader.key().end())] = reader.value();
    }
    // Entries read before a failure are still returned; the caller decides whether an error was
    // expected.
    error = reader.error();
    return out;
}

TEST(KeyStreaming, RangeValueTablesRoundTrip) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        for (std::size_t n : {2u, 40u, 3000u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " keys " + std::to_string(n));
            const auto model = random_model(seed, n);
            const BuiltRegion built = build_region<RangeValueWriter>(model);
            if (n == 3000) {
                ASSERT_GT(built.block_ends.size(), 2u);
            }
            std::optional<IoError> error;
            // Neither type appears in the parameters, so both template arguments have to be
            // spelled out.
            const auto got = read_all<RangeValueReader, ByteRange>(built.bytes, error);
            EXPECT_FALSE(error.has_value());
            EXPECT_EQ(got, model);
        }
    }
}

TEST(KeyStreaming, KeyOnlyTablesRoundTrip) {
    const auto ranges = random_model(9, 5000);
    std::map<std::string, NoValue> model;
    for (const auto& entry : ranges) model[entry.first] = {};
    const BuiltRegion built = build_region<VoidValueWriter>(model);
    ASSERT_GT(built.block_ends.size(), 2u);
    // Full key-only blocks are candidates for compression; at least one must take it for this test to mean much.
    bool compressed = false;
    std::uint64_t start = 0;
    for (std::uint64_t end : built.block_ends) {
        // Byte 4 of a block, after the 4-byte length, tells how it is stored; one block's end is
        // the next one's start.
        compressed = compressed || built.bytes[start + 4] == kZstdCompressed;
        start = end;
    }
    EXPECT_TRUE(compressed);
    std::optional<IoError> error;
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    EXPECT_EQ((read_all<VoidValueReader, NoValue>(built.bytes, error)), model);
    EXPECT_FALSE(error.has_value());
}

TEST(KeyStreaming, EveryTruncatedRegionEndsInAnErrorOrAtABlockBoundary) {
    const auto model = random_model(4, 1500);
    const BuiltRegion built = build_region<RangeValueWriter>(model);
    ASSERT_GT(built.block_ends.size(), 1u);
    // A cut that falls exactly between blocks cannot be told from a shorter table; any other cut must be refused.
    const std::size_t step = built.bytes.size() > 6000 ? 7 : 1;
    for (std::size_t cut = 0; cut < built.bytes.size() - 4; cut += step) {
        SCOPED_TRACE(cut);
        const Bytes prefix(built.bytes.begin(), built.bytes.begin() + cut);
        std::optional<IoError> error;
        const auto got = read_all<RangeValueReader, ByteRange>(prefix, error);
        std::size_t whole_blocks = 0;
        bool at_boundary = cut == 0;
        for (std::size_t b = 0; b < built.block_ends.size(); ++b) {
            // keys_before_end is a running total and the block ends ascend, so the last match
            // leaves the number of keys in all blocks that lie wholly before the cut.
            if (built.block_ends[b] <= cut) whole_blocks = built.keys_before_end[b];
            if (built.block_ends[b] == cut) at_boundary = true;
        }
        // Equality checks both ways: a cut on a boundary must not report an error either.
        EXPECT_EQ(error.has_value(), !at_boundary);
        ASSERT_LE(got.size(), model.size());
        EXPECT_GE(got.size(), whole_blocks);
        // Keys from a partly read region must carry their true values; at() throws for a key the
        // model never had.
        for (const auto& [key, value] : got) EXPECT_EQ(model.at(key), value);
    }
}

TEST(KeyStreaming, DamagedRecordsAreErrorsNotEarlyEnds) {
    auto block = [](const Bytes& payload) {
        Bytes out;
        append_u32_le(out, static_cast<std::uint32_t>(payload.size() + 1));
        out.push_back(0);
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    struct Case {
        const char* name;
        Bytes region;
    };
    Bytes second_block_bad = block({0x02, 0x00, 0x01, 0x10, 'a'});
    const Bytes bad = block({0x02, 0x00, 0x01, 0x30, 'b'});
    second_block_bad.insert(second_block_bad.end(), bad.begin(), bad.end());
    // The leading 0x02 0x00 0x01 is one value, the range 0..1. In the first case 0x50 announces a
    // 5-byte suffix with two bytes left; 0x15 wants 5 bytes of the previous key, which is just a;
    // 0x11 as a first key has nothing to share.
    const Case cases[] = {
        {"suffix runs past the block", block({0x02, 0x00, 0x01, 0x50, 'a', 'b'})},
        {"long header suffix past the block", block({0x02, 0x00, 0x01, 0x01, 0x00, 0xFF, 0x01, 'a'})},
        {"keep beyond the previous key", block({0x03, 0x00, 0x01, 0x01, 0x10, 'a', 0x15, 'b'})},
        {"first key shares a prefix", block({0x02, 0x00, 0x01, 0x11, 'a'})},
        {"more keys than values", block({0x02, 0x00, 0x01, 0x10, 'a', 0x11, 'b'})},
        {"values but no key", block({0x02, 0x00, 0x01})},
        {"damage in the second block", second_block_bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<IoError> error;
        (void)read_all<RangeValueReader, ByteRange>(c.region, error);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), IoErrorKind::InvalidData) << error->message();
    }
}

}  // namespace
}  // namespace fendra::sstable
