/*
 * Opens whole tables from bytes and checks lookups by key and by ordinal, as well as streams,
 * against known contents. One table is written out byte by byte in the older format; the others
 * come from the table writer, fed from a sorted map whose byte order matches the table's key
 * order. That match lets a position in the map stand as the expected ordinal. Tables with altered
 * footers or index bytes must be refused on opening, before a lookup can run.
 */
#include "fendra-sstable/src/dictionary.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "fendra-sstable/tests/table_fixture.hpp"

namespace fendra::sstable {
namespace {

using testing::build_table;
using testing::Bytes;
using testing::bytes_of;
using testing::text_of;
using RangeDictionary = Dictionary<RangeValueReader>;

// A version-2 table assembled by hand: blocks {a: 0..3, b: 3..7} and {c: 7..9}, then its index table, whose keys
// are the blocks' last keys and whose values are the blocks' addresses.
const Bytes kVersion2Table = {
    9, 0, 0, 0, 0, 3, 0, 3, 4, 0x10, 'a', 0x10, 'b',  // block 0, bytes 0..13: boundaries 0 3 7, keys a b
    6, 0, 0, 0, 0, 2, 7, 2, 0x10, 'c',                // block 1, bytes 13..23: boundaries 7 9, key c
    0, 0, 0, 0,                                       // end marker; the index starts at 27
    11, 0, 0, 0, 0,                                   // index block: 10 payload bytes, stored as is
    2, 0, 13, 0, 10, 2,                               //   2 blocks from 0: 13 bytes from ordinal 0, 10 bytes from 2
    0x10, 'b', 0x10, 'c',                             //   keys b, c
    0, 0, 0, 0,                                       // end marker of the index table
    27, 0, 0, 0, 0, 0, 0, 0,                          // index offset
    3, 0, 0, 0, 0, 0, 0, 0,                           // terms
    2, 0, 0, 0,                                       // version
};

std::vector<std::tuple<std::string, std::uint64_t, ByteRange>> stream_all(const RangeDictionary& dict) {
    std::vector<std::tuple<std::string, std::uint64_t, ByteRange>> out;
    auto stream = MUST(dict.stream());
    while (stream.advance()) out.emplace_back(text_of(stream.key()), stream.term_ordinal(), stream.value());
    // advance() returns false both at the end and on damage, so without this check a broken table
    // would pass for a shorter one.
    EXPECT_FALSE(stream.error().has_value());
    return out;
}

TEST(DictionaryOpening, OldVersionFixtureOpens) {
    const RangeDictionary dict = MUST(RangeDictionary::from_bytes(kVersion2Table));
    EXPECT_EQ(dict.num_terms(), 3u);
    EXPECT_EQ(dict.table().index().block_count(), 2u);
    using Entry = std::tuple<std::string, std::uint64_t, ByteRange>;
    EXPECT_EQ(stream_all(dict),
              (std::vector<Entry>{{"a", 0, {0, 3}}, {"b", 1, {3, 7}}, {"c", 2, {7, 9}}}));
    EXPECT_EQ(MUST(dict.get(bytes_of("b"))), (ByteRange{3, 7}));
    EXPECT_EQ(MUST(dict.term_ord(bytes_of("c"))), 2u);
    // "bb" is above the first block's last key, so the index points to the second block, whose
    // only key, c, does not match.
    EXPECT_EQ(MUST(dict.term_ord(bytes_of("bb"))), std::nullopt);
    std::vector<std::uint8_t> term;
    // Ordinal 1 is the last one in block 0, since block 1 starts at 2; an off-by-one in choosing
    // the block would show here.
    ASSERT_TRUE(MUST(dict.ord_to_term(1, term)));
    EXPECT_EQ(text_of(term), "b");
    // A stream that starts in the second block counts from that block's first ordinal.
    auto stream = MUST(dict.range().ge(bytes_of("c")).into_stream());
    ASSERT_TRUE(stream.advance());
    EXPECT_EQ(text_of(stream.key()), "c");
    EXPECT_EQ(stream.term_ordinal(), 2u);
    EXPECT_FALSE(stream.advance());
}

// Swaps the last 20 bytes for a new index offset, term count and version and leaves everything
// before them as it was, including the transducer length that version 3 keeps just ahead of the
// footer. The table must hold at least kFooterLen bytes, or the size subtraction wraps.
Bytes with_footer(Bytes table, std::uint64_t index_offset, std::uint64_t terms, std::uint32_t version) {
    table.resize(table.size() - kFooterLen);
    append_u64_le(table, index_offset);
    append_u64_le(table, terms);
    append_u32_le(table, version);
    return table;
}

TEST(DictionaryOpening, DamagedAndUnknownFilesAreRefused) {
    const Bytes several = build_table<RangeValueWriter>(testing::random_model(21, 3000));
    const Bytes one_block = build_table<RangeValueWriter>(std::map<std::string, ByteRange>{{"a", {0, 10}}});
    // The positions count back from the end of the file: the footer's first field starts at 20,
    // and the transducer length takes the 8 bytes before it, from 28.
    const std::uint64_t index_offset = testing::footer_u64(several, 20);
    const std::uint64_t fst_len = testing::footer_u64(several, 28);
    // A table with a single block has no transducer. The cases below address bytes relative to the
    // transducer's end, so it must exist.
    ASSERT_GT(fst_len, 0u);
    struct Case {
        const char* name;
        Bytes file;
        IoErrorKind kind;
        std::string message;  // empty: any text
    };
    auto damaged = [&](std::function<void(Bytes&)> f) {
        Bytes b = several;
        f(b);
        return b;
    };
    // Byte 7 of the little-endian transducer length is its highest, so 0x7F there makes the length
    // enormous. An index offset 3 bytes ahead of the footer leaves no space for the 8-byte length.
    // Under version 2 the same index bytes are read as an index table instead of a transducer, and
    // fail as one.
    const Case cases[] = {
        {"empty file", {}, IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {"shorter than the footer", Bytes(19, 0), IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {"version 4", with_footer(several, index_offset, 3000, 4), IoErrorKind::Other,
         "Unsuported sstable version, expected one of [2, 3], found 4"},
        {"version 1", with_footer(one_block, 14, 1, 1), IoErrorKind::Other,
         "Unsuported sstable version, expected one of [2, 3], found 1"},
        {"index offset past the file", with_footer(several, several.size(), 3000, 3), IoErrorKind::InvalidData, ""},
        {"no room for the transducer length", with_footer(one_block, one_block.size() - 20 - 3, 1, 3),
         IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {"transducer length past the index",
         damaged([&](Bytes& b) { b[b.size() - 28 + 7] = 0x7F; }), IoErrorKind::InvalidData, "SSTable corruption"},
        {"damaged transducer trailer",
         damaged([&](Bytes& b) { b[index_offset + fst_len - 1] ^= 0xFF; }), IoErrorKind::InvalidData,
         "SSTable corruption"},
        {"store cut short", damaged([&](Bytes& b) { b[index_offset + fst_len] = 0xFF; }), IoErrorKind::InvalidData,
         "SSTable corruption"},
        {"version 2 with a damaged index table", with_footer(several, index_offset, 3000, 2),
         IoErrorKind::InvalidData, "SSTable corruption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dict = RangeDictionary::from_bytes(c.file);
        ASSERT_FALSE(dict.has_value());
        EXPECT_EQ(dict.error().kind(), c.kind) << dict.error().display();
        if (!c.message.empty()) {
            EXPECT_EQ(dict.error().message(), c.message);
        }
    }
}

TEST(DictionaryLookups, EveryKeyAndOrdinalAgreesWithTheModel) {
    for (std::size_t n : {0u, 1u, 2u, 200u, 5000u}) {
        SCOPED_TRACE("keys " + std::to_string(n));
        auto model = testing::random_model(31 + static_cast<std::uint32_t>(n), n);
        if (n == 0) model.clear();
        if (n == 1) model = {{"solo", {3, 9}}};
        const RangeDictionary dict = MUST(RangeDictionary::from_bytes(build_table<RangeValueWriter>(model)));
        ASSERT_EQ(dict.num_terms(), model.size());
        std::uint64_t ordinal = 0;
        std::vector<std::uint8_t> term;
        for (const auto& [key, value] : model) {
            SCOPED_TRACE(ordinal);
            ASSERT_EQ(MUST(dict.term_ord(bytes_of(key))), ordinal);
            ASSERT_EQ(MUST(dict.get(bytes_of(key))), value);
            ASSERT_TRUE(MUST(dict.ord_to_term(ordinal, term)));
            ASSERT_EQ(text_of(term), key);
            // Keys just around a present one that the table does not hold.
            for (std::string absent : {key + '\0', key + "\xFF\xFF\xFF\xFF"}) {
                // key + '\0' is the smallest string above key, so it falls directly after it;
                // behind a block's last key it probes the gap between two blocks. The model may
                // hold such a key by chance.
                if (model.contains(absent)) continue;
                EXPECT_EQ(MUST(dict.term_ord(bytes_of(absent))), std::nullopt);
                EXPECT_EQ(MUST(dict.get(bytes_of(absent))), std::nullopt);
            }
            ++ordinal;
        }
        // Ordinals run from 0 to size - 1, so the size itself is the first invalid one; for the
        // empty table that is 0. UINT64_MAX would expose arithmetic that wraps.
        EXPECT_FALSE(MUST(dict.ord_to_term(model.size(), term)));
        EXPECT_FALSE(MUST(dict.ord_to_term(UINT64_MAX, term)));
        EXPECT_EQ(MUST(dict.term_ord(bytes_of(std::string(300, '\xFF')))), std::nullopt);
    }
}

TEST(DictionaryLookups, ColumnDirectoryEntriesOfOneName) {
    // Keys are a column name, byte 0 and a type code; a name's entries are the keys from name 0 up to name 1.
    std::map<std::string, ByteRange> model;
    std::uint64_t offset = 0;
    for (const std::string name : {"body", "price", "price_old", "title"}) {
        for (char type : {'\x01', '\x03', '\x07'}) {
            // Offsets are handed out in key order, since price followed by byte 0 sorts before
            // price_old. That keeps neighbouring ranges touching, as the range writer demands.
            model[name + '\0' + type] = {offset, offset + 10};
            offset += 10;
        }
    }
    const RangeDictionary dict = MUST(RangeDictionary::from_bytes(build_table<RangeValueWriter>(model)));
    // Appending the char keeps the zero byte; inside a literal it would end the string.
    const std::string lower = std::string("price") + '\0';
    const std::string upper = std::string("price") + '\1';
    // price_old stays outside: its sixth byte, '_' (0x5F), is above the 0x01 of the upper bound.
    // The three entries of body take 10 bytes each, so price starts at 30.
    auto stream = MUST(dict.range().ge(bytes_of(lower)).lt(bytes_of(upper)).into_stream());
    std::vector<std::pair<std::string, ByteRange>> got;
    while (stream.advance()) got.emplace_back(text_of(stream.key()), stream.value());
    EXPECT_FALSE(stream.error().has_value());
    const std::vector<std::pair<std::string, ByteRange>> expected = {
        {lower + '\x01', {30, 40}}, {lower + '\x03', {40, 50}}, {lower + '\x07', {50, 60}}};
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace fendra::sstable
