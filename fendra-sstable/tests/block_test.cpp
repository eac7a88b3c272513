/*
 * Pins the byte layout of one block from both directions: what the writers emit is compared with
 * literal bytes, and the readers must turn such bytes back into the input. The pieces are tested
 * apart as well as together, from key record headers and value sections up to the framing that
 * adds a length, a compression byte and, for some payloads, compression. Writers send their bytes
 * into an in-memory sink, which is inspected after a flush. The last test hands damaged value
 * sections to the loaders and requires an error.
 */
#include "fendra-sstable/src/block.hpp"

#include <gtest/gtest.h>

#include <random>

#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/block_reader.hpp"
#include "fendra-sstable/src/delta.hpp"
#include "fendra-sstable/tests/block_fixture.hpp"

namespace fendra::sstable {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BlockWriting, OneKeyWithRangeValueIsStoredAsIs) {
    VecSink sink;
    DeltaWriter<RangeValueWriter> writer(sink);
    // The first key shares nothing with an earlier one, so it keeps 0 bytes. The key goes in
    // before its value, but the block stores the value section ahead of the key records.
    writer.write_suffix(0, testing::bytes_of("a"));
    writer.write_value({0, 10});
    const auto range = MUST(writer.flush_block());
    MUST(writer.output().flush());
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(*range, (ByteRange{0, 10}));
    // length 6 (5 payload bytes + 1), stored as is, values 2 0 10, key record 0x10 'a'.
    EXPECT_EQ(sink.bytes(), (Bytes{0x06, 0, 0, 0, 0x00, 0x02, 0x00, 0x0A, 0x10, 0x61}));
}

TEST(BlockWriting, EmptyBlockWritesNothing) {
    VecSink sink;
    DeltaWriter<VoidValueWriter> writer(sink);
    EXPECT_FALSE(MUST(writer.flush_block()).has_value());
    MUST(writer.output().flush());
    EXPECT_TRUE(sink.bytes().empty());
}

// The short header packs add into the high nibble and keep into the low one, so keep 3 and add 15
// give 0xF3. Otherwise a 0x01 byte is followed by both numbers in LEB128: 300 is 44 + 2 * 128,
// hence 0xAC 0x02. Read as a short header, 0x01 would mean keep 1, add 0, a mere prefix of the
// previous key, which strictly increasing keys rule out.
TEST(KeyRecords, HeaderFormsAreExact) {
    struct Case {
        std::uint64_t keep;
        std::size_t add;
        Bytes header;
    };
    const Case cases[] = {
        {0, 0, {0x00}},                  // the empty first key
        {3, 15, {0xF3}},                 // largest add of the short form
        {15, 15, {0xFF}},                //
        {0, 1, {0x10}},                  //
        {20, 3, {0x01, 0x14, 0x03}},     // keep too long for a nibble
        {16, 0, {0x01, 0x10, 0x00}},     //
        {0, 16, {0x01, 0x00, 0x10}},     // add too long for a nibble
        {300, 200, {0x01, 0xAC, 0x02, 0xC8, 0x01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("keep " + std::to_string(c.keep) + " add " + std::to_string(c.add));
        const Bytes suffix(c.add, 0x7A);
        Bytes keys;
        append_key_record(keys, c.keep, suffix);
        Bytes expected = c.header;
        expected.insert(expected.end(), suffix.begin(), suffix.end());
        EXPECT_EQ(keys, expected);

        // Read back through a stored-as-is block holding only this record.
        Bytes block;
        append_u32_le(block, static_cast<std::uint32_t>(keys.size() + 1));
        block.push_back(0);
        block.insert(block.end(), keys.begin(), keys.end());
        BlockReader reader(SharedBytes::copy_of(block));
        ASSERT_TRUE(MUST(reader.read_block()));
        const KeyRecord record = MUST(read_key_record(reader));
        EXPECT_EQ(record.keep, c.keep);
        EXPECT_EQ(Bytes(record.suffix.begin(), record.suffix.end()), suffix);
        // Leftover bytes would mean the record was decoded too short, and a following record would
        // start in the wrong place.
        EXPECT_TRUE(reader.buffer_used_up());
    }
}

struct PayloadCase {
    const char* name;
    Bytes payload;
    std::uint8_t compression;
};

TEST(BlockWriting, CompressesOnlyLargePayloadsThatShrink) {
    std::mt19937 rng(7);
    Bytes random(5000);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    const PayloadCase cases[] = {
        {"random 5000 bytes do not shrink", random, kStoredAsIs},
        {"2048 repeated bytes stay under the threshold", Bytes(2048, 'x'), kStoredAsIs},
        {"2049 repeated bytes shrink", Bytes(2049, 'x'), kZstdCompressed},
        {"100000 repeated bytes shrink", Bytes(100000, 'q'), kZstdCompressed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VecSink sink;
        CountingWriter out(sink);
        // The payload arrives in two halves, and the threshold applies to their sum: 2049 splits
        // into 1024 and 1025 bytes, each below the limit, and is still compressed.
        Bytes scratch(c.payload.begin(), c.payload.begin() + c.payload.size() / 2);
        const std::span<const std::uint8_t> keys = std::span(c.payload).subspan(c.payload.size() / 2);
        MUST(write_block(out, scratch, keys));
        MUST(out.flush());
        const Bytes& written = sink.bytes();
        ASSERT_GE(written.size(), kBlockHeaderLen);
        EXPECT_EQ(written[4], c.compression);
        EXPECT_EQ(load_u32_le(written.data()), written.size() - 4);
        if (c.compression == kStoredAsIs) EXPECT_EQ(written.size(), c.payload.size() + kBlockHeaderLen);
        else EXPECT_LT(written.size(), c.payload.size() + kBlockHeaderLen);

        BlockReader reader(SharedBytes::copy_of(written));
        ASSERT_TRUE(MUST(reader.read_block()));
        EXPECT_EQ(Bytes(reader.buffer().begin(), reader.buffer().end()), c.payload);
        // Nothing follows the block, not even an end marker, and that reads as a normal end.
        EXPECT_FALSE(MUST(reader.read_block()));
    }
}

// Three touching ranges need four boundaries, so the count is 4, followed by 100 and the steps 5,
// 0 and 295. The last step is 39 + 2 * 128 and takes two bytes, 0xA7 0x02.
TEST(RangeValues, BoundariesAreDeltaCoded) {
    RangeValueWriter writer;
    writer.write({100, 105});
    writer.write({105, 105});
    writer.write({105, 400});
    Bytes out;
    writer.serialize_block(out);
    EXPECT_EQ(out, (Bytes{0x04, 0x64, 0x05, 0x00, 0xA7, 0x02}));
    RangeValueReader reader;
    EXPECT_EQ(MUST(reader.load(out)), out.size());
    ASSERT_EQ(reader.len(), 3u);
    EXPECT_EQ(reader.value(0), (ByteRange{100, 105}));
    EXPECT_EQ(reader.value(1), (ByteRange{105, 105}));
    EXPECT_EQ(reader.value(2), (ByteRange{105, 400}));
}

TEST(RangeValuesDeathTest, NonContiguousRangesStop) {
    RangeValueWriter writer;
    writer.write({0, 5});
    // Only shared boundaries are stored, so the gap between 5 and 6 has no encoding; the writer
    // aborts instead.
    EXPECT_DEATH(writer.write({6, 9}), "contiguous");
}

TEST(BlockAddrValues, ReadsLengthsAndOrdinalDeltas) {
    // 2 blocks starting at 7: lengths 10 and 300, ordinals +0 and +128.
    const Bytes section{0x02, 0x07, 0x0A, 0x00, 0xAC, 0x02, 0x80, 0x01};
    BlockAddrValueReader reader;
    EXPECT_EQ(MUST(reader.load(section)), section.size());
    ASSERT_EQ(reader.len(), 2u);
    EXPECT_EQ(reader.value(0), (BlockAddr{{7, 17}, 0}));
    // The second block starts where the first ended, at 17, and 17 + 300 gives its end.
    EXPECT_EQ(reader.value(1), (BlockAddr{{17, 317}, 128}));
}

TEST(ValueSections, DamagedSectionsAreRefused) {
    struct Case {
        const char* name;
        bool block_addrs;
        Bytes section;
    };
    // The first count decodes to 2^32 - 1 with a single byte behind it. The overflow cases start
    // from 2^64 - 1, so adding the next step, 1 or 5, would wrap round.
    const Case cases[] = {
        {"range count far beyond the bytes", false, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
        {"range section cut in a boundary", false, {0x03, 0x00, 0x05}},
        {"range section cut inside a LEB128", false, {0x02, 0x00, 0x80}},
        {"range boundaries overflow 64 bits", false,
         {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x01}},
        {"empty range section", false, {}},
        {"block address count far beyond the bytes", true, {0xFF, 0xFF, 0x7F, 0x00, 0x01, 0x01}},
        {"block address section cut", true, {0x02, 0x00, 0x0A, 0x00, 0x0A}},
        {"block address ends overflow", true,
         {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x05, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.block_addrs) {
            BlockAddrValueReader reader;
            EXPECT_FALSE(reader.load(c.section).has_value());
        } else {
            RangeValueReader reader;
            EXPECT_FALSE(reader.load(c.section).has_value());
        }
    }
}

}  // namespace
}  // namespace fendra::sstable
