#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include <cmath>
#include <vector>

#include "fendra-common/src/bitset.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/positions/position_serializer.hpp"
#include "fendra/src/postings/inverted_index_reader.hpp"
#include "fendra/tests/postings/damage_postings.hpp"
#include "fendra/tests/postings/postings_test_support.hpp"

namespace fendra {
namespace {

using testing::Bytes;
using testing::SegmentFiles;

struct Doc {
    std::uint32_t doc;
    std::uint32_t tf = 1;
    friend bool operator==(const Doc&, const Doc&) = default;
};

// One term written into `field` of a fresh segment; the reader of that field.
struct OneTerm {
    std::optional<SegmentFiles> files;
    std::optional<InvertedIndexReader> reader;
    TermInfo info;
    Bytes postings;  // the term's bytes

    OneTerm(Field field, const std::vector<Doc>& docs, bool record_tf = true) {
        files.emplace(testing::three_option_schema());
        auto fs = MUST(files->serializer().new_field(field, 0, std::nullopt));
        EXPECT_TRUE(fs.new_term(testing::bytes_of("t"), 0, record_tf).has_value());
        std::vector<std::uint32_t> deltas;
        for (const Doc& d : docs) {
            const std::uint32_t tf = record_tf ? d.tf : 0;
            deltas.clear();
            if (fs.mode() == IndexRecordOption::WithFreqsAndPositions)
                for (std::uint32_t i = 0; i < tf; ++i) deltas.push_back(i == 0 ? d.doc % 5 : 1);
            fs.write_doc(d.doc, tf, deltas);
        }
        EXPECT_TRUE(std::move(fs).close().has_value());
        files->close();
        const IndexRecordOption option = postings_mode_of(files->schema().entry(field).field_type());
        reader = MUST(InvertedIndexReader::create(MUST(TermDictionary::open_typed(*files->terms().open_read(field.id))),
                                                  *files->postings().open_read(field.id),
                                                  *files->positions().open_read(field.id), option));
        info = *MUST(reader->terms().get("t"));
        const Bytes all = files->postings_of(field);
        postings.assign(all.begin() + 8 + info.postings_range.start, all.begin() + 8 + info.postings_range.end);
    }
    SegmentPostings open(IndexRecordOption requested = IndexRecordOption::WithFreqsAndPositions) const {
        return MUST(reader->read_postings(info, requested));
    }
};

std::vector<Doc> docs_from(std::uint32_t first, std::uint32_t n, std::uint32_t step = 1) {
    std::vector<Doc> out;
    for (std::uint32_t i = 0; i < n; ++i) out.push_back({first + i * step, 1 + i % 3});
    return out;
}

TEST(BlockSegmentPostings, EmptyListsReadTerminated) {
    BlockSegmentPostings empty;
    EXPECT_TRUE(empty.docs().empty());
    EXPECT_EQ(empty.doc(0), kTerminated);
    SegmentPostings cursor;
    EXPECT_EQ(cursor.doc(), kTerminated);
    EXPECT_EQ(cursor.seek(10), kTerminated);
    std::vector<std::uint32_t> positions = {1};
    cursor.positions(positions);
    EXPECT_TRUE(positions.empty());
    const InvertedIndexReader reader = InvertedIndexReader::empty(IndexRecordOption::WithFreqs);
    EXPECT_EQ(reader.total_num_tokens(), 0u);
    EXPECT_EQ(MUST(reader.doc_freq(Term::from_field_text(Field{1}, "x"))), 0u);
}

TEST(BlockSegmentPostings, BlockBoundaries) {
    struct Case {
        const char* name;
        std::uint32_t n;
        std::vector<std::size_t> block_sizes;  // docs of each step until exhausted
    };
    const Case cases[] = {
        {"127: only the tail", 127, {127}},
        {"128: one full block, empty tail", 128, {128}},
        {"300: two blocks and 44", 300, {128, 128, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OneTerm term(Field{2}, docs_from(3, c.n, 2));
        BlockSegmentPostings blocks = MUST(term.reader->read_block_postings(term.info, IndexRecordOption::WithFreqs));
        if (c.n < 128) { EXPECT_EQ(blocks.skip_reader().last_doc_in_block(), kTerminated); }
        std::uint64_t tf_sum = 0;
        std::uint32_t expected = 3;
        for (std::size_t size : c.block_sizes) {
            ASSERT_EQ(blocks.docs().size(), size);
            EXPECT_EQ(blocks.skip_reader().position_offset(), tf_sum);
            for (std::size_t i = 0; i < size; ++i) {
                EXPECT_EQ(blocks.doc(i), expected);
                EXPECT_EQ(blocks.freq(i), 1 + ((expected - 3) / 2) % 3);
                tf_sum += blocks.freq(i);
                expected += 2;
            }
            blocks.advance();
        }
        EXPECT_TRUE(blocks.docs().empty());
        EXPECT_EQ(blocks.doc(0), kTerminated);
    }
}

TEST(SegmentPostings, AdvancingPastTheLastFullBlockLandsOnTheTailOrTerminated) {
    for (std::uint32_t n : {128u, 130u}) {
        SCOPED_TRACE(n);
        const OneTerm term(Field{1}, docs_from(0, n));
        SegmentPostings p = term.open();
        for (std::uint32_t i = 0; i < 127; ++i) p.advance();
        EXPECT_EQ(p.doc(), 127u);
        EXPECT_EQ(p.advance(), n == 128 ? kTerminated : 128u);
    }
}

TEST(SegmentPostings, SeekAboveTerminatedEndsOnTheTail) {
    // Regression: the skip reader advanced forever on the tail for a target above kTerminated.
    const OneTerm term(Field{1}, docs_from(0, 300));
    SegmentPostings p = term.open();
    EXPECT_EQ(p.seek(0xFFFFFFF0u), kTerminated);
}

TEST(SegmentPostings, StrictDeltaBlocksOfWidthZero) {
    // Docs 0..127 and 128..255: both blocks store only zeros.
    const OneTerm term(Field{0}, docs_from(0, 256));
    const auto skip = term.postings.begin() + 1;
    EXPECT_EQ(skip[4], 0x40);
    EXPECT_EQ(skip[5 + 4], 0x40);
    SegmentPostings p = term.open();
    for (std::uint32_t d = 0; d < 256; ++d, p.advance()) ASSERT_EQ(p.doc(), d);
    EXPECT_EQ(p.doc(), kTerminated);
}

TEST(SegmentPostings, SeekNotAboveTheBlocksLastDocKeepsTheSkipReaderAndScore) {
    const OneTerm term(Field{1}, docs_from(0, 300, 3));
    BlockSegmentPostings blocks = MUST(term.reader->read_block_postings(term.info, IndexRecordOption::WithFreqs));
    const FieldNormReader norms = FieldNormReader::constant(1000, 10);
    const Bm25Weight weight = Bm25Weight::for_idf(1.0f, 10.0f);
    const float first = blocks.block_max_score(norms, weight);
    EXPECT_EQ(blocks.seek(3 * 100), 100u);
    EXPECT_EQ(blocks.skip_reader().last_doc_in_block(), 3u * 127u);
    EXPECT_EQ(blocks.block_max_score(norms, weight), first);
    EXPECT_EQ(blocks.seek(3 * 128), 0u);  // next block
    EXPECT_EQ(blocks.doc(0), 3u * 128u);
    // A saturated block-max frequency gives a score just below the weight.
    EXPECT_LE(weight.score(10, 0xFFFFFFFFu), weight.weight());
    EXPECT_GT(weight.score(10, 0xFFFFFFFFu), weight.weight() * 0.999f);
}

// Seeks a few documents ahead (within the current block's next slots), far ahead and across blocks, with and
// without a shallow seek of the skip reader first, all land where a search over the whole list lands.
TEST(SegmentPostings, SeeksNearAndFarLandOnTheFirstDocumentAtOrAboveTheTarget) {
    struct Case {
        const char* name;
        std::uint32_t n, step, max_gap;
        bool shallow;
    };
    const Case cases[] = {
        {"tail only, small gaps", 127, 3, 6, false},
        {"blocks, gaps within eight slots", 1000, 2, 16, false},
        {"blocks, gaps near sixteen slots", 1000, 1, 40, false},
        {"blocks, mixed gaps", 3000, 3, 900, false},
        {"blocks, shallow seeks first", 3000, 2, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Doc> docs = docs_from(5, c.n, c.step);
        const OneTerm term(Field{1}, docs);
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            std::mt19937 rng(seed);
            SegmentPostings p = term.open();
            std::uint32_t target = 0;
            for (;;) {
                target += 1 + rng() % c.max_gap;
                if (c.shallow && rng() % 2) p.block_cursor().shallow_seek(target);
                const auto it = std::lower_bound(docs.begin(), docs.end(), target,
                                                 [](const Doc& d, std::uint32_t t) { return d.doc < t; });
                const std::uint32_t landed = p.seek(target);
                if (it == docs.end()) {
                    ASSERT_EQ(landed, kTerminated) << "target " << target;
                    break;
                }
                ASSERT_EQ(landed, it->doc) << "target " << target;
                ASSERT_EQ(p.doc(), it->doc);
                ASSERT_EQ(p.term_freq(), it->tf) << "target " << target;
            }
        }
    }
}

TEST(SegmentPostings, PositionsSpanBlocksAndRestartFromTheFirstBlock) {
    // 400 positions: docs with tf 1..3, so a document's positions can straddle a 128-value block.
    std::vector<Doc> docs;
    std::uint32_t total = 0;
    for (std::uint32_t d = 0; total < 400; ++d) {
        docs.push_back({d, 1 + d % 3});
        total += 1 + d % 3;
    }
    const OneTerm term(Field{2}, docs);
    std::vector<std::uint32_t> positions;
    auto expected_positions = [](const Doc& d, std::uint32_t offset) {
        std::vector<std::uint32_t> out;
        std::uint32_t v = offset;
        for (std::uint32_t i = 0; i < d.tf; ++i) out.push_back(v += (i == 0 ? d.doc % 5 : 1));
        return out;
    };
    SegmentPostings p = term.open();
    for (const Doc& d : docs) {
        p.positions_with_offset(5, positions);
        ASSERT_EQ(positions, expected_positions(d, 5)) << d.doc;
        p.advance();
    }
    // A fresh cursor seeking far, then a position reader read going back, give the same values.
    SegmentPostings q = term.open();
    q.seek(docs.back().doc);
    q.positions(positions);
    EXPECT_EQ(positions, expected_positions(docs.back(), 0));

    SharedBytes bytes = SharedBytes::copy_of(term.files->positions_of(Field{2}));
    PositionReader reader = MUST(PositionReader::open(bytes));
    std::vector<std::uint32_t> a(20), b(20), fresh(20);
    reader.read(300, a);
    reader.read(120, b);  // 8 values from block 0, 12 from block 1
    MUST(PositionReader::open(bytes)).read(120, fresh);
    EXPECT_EQ(b, fresh);
}

TEST(SegmentPostings, PositionsOfAnyDocumentOrderOfReadsAndSkips) {
    // 300 documents with tf 1..4 (three blocks); positions are read again, after documents left unread, and
    // after advancing into the next block without a read, as sums and as the stored steps (what a merge copies),
    // in any mix.
    std::vector<Doc> docs;
    for (std::uint32_t d = 0; d < 300; ++d) docs.push_back({2 * d, 1 + d % 4});
    const OneTerm term(Field{2}, docs);
    auto expected_positions = [](const Doc& d) {
        std::vector<std::uint32_t> out;
        std::uint32_t v = 0;
        for (std::uint32_t i = 0; i < d.tf; ++i) out.push_back(v += (i == 0 ? d.doc % 5 : 1));
        return out;
    };
    auto expected_deltas = [](const Doc& d) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < d.tf; ++i) out.push_back(i == 0 ? d.doc % 5 : 1);
        return out;
    };
    std::vector<std::uint32_t> positions;
    // A read early in one block, then a read further into the next block than that one was.
    SegmentPostings jump = term.open();
    for (const std::size_t i : {10u, 228u, 290u}) {
        ASSERT_EQ(jump.seek(docs[i].doc), docs[i].doc);
        jump.positions(positions);
        ASSERT_EQ(positions, expected_positions(docs[i])) << "doc " << docs[i].doc;
    }
    SegmentPostings p = term.open();
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < docs.size();) {
        ASSERT_EQ(p.doc(), docs[i].doc);
        const unsigned reads = rng() % 3;  // 0: skipped, 1: read once, 2: read twice
        for (unsigned r = 0; r < reads; ++r) {
            if (rng() % 2) {
                p.position_deltas(positions);
                ASSERT_EQ(positions, expected_deltas(docs[i])) << "doc " << docs[i].doc << " read " << r;
            } else {
                p.positions(positions);
                ASSERT_EQ(positions, expected_positions(docs[i])) << "doc " << docs[i].doc << " read " << r;
            }
        }
        const std::size_t step = 1 + rng() % 7;
        i += step;
        if (i >= docs.size()) break;
        if (rng() % 2) {
            ASSERT_EQ(p.seek(docs[i].doc), docs[i].doc);
        } else {
            for (std::size_t k = 0; k < step; ++k) p.advance();
        }
    }
}

TEST(SegmentPostings, DocFreqGivenDeletesCountsFromTheCurrentDocWithoutMoving) {
    const OneTerm term(Field{1}, {{0}, {5}, {9}});
    SegmentPostings p = term.open();
    BitSet alive = BitSet::with_max_value_and_full(10);
    alive.remove(5);
    EXPECT_EQ(p.doc_freq_given_deletes(AliveBitSet::from_bitset(alive)), 2u);
    EXPECT_EQ(p.doc(), 0u);
    EXPECT_EQ(p.doc_freq(), 3u);
}

// A list shorter than one block decoded at once gives what the cursor gives: the same documents and frequencies
// for every field kind and request, and on every truncation or altered byte either the same values or the same
// error text.
TEST(BlockSegmentPostings, ShortListsDecodedAtOnceEqualTheCursorEvenDamaged) {
    struct Case {
        const char* name;
        Field field;
        std::uint32_t n, step;
        IndexRecordOption requested;
    };
    const Case cases[] = {
        {"one document with frequencies", Field{1}, 1, 1, IndexRecordOption::WithFreqs},
        {"127 documents, wide gaps", Field{1}, 127, 300, IndexRecordOption::WithFreqs},
        {"docs only field", Field{0}, 40, 3, IndexRecordOption::WithFreqs},
        {"frequencies not requested", Field{1}, 40, 3, IndexRecordOption::Basic},
        {"positions field read for frequencies", Field{2}, 60, 2, IndexRecordOption::WithFreqs},
    };
    const auto cursor_view = [](std::uint32_t n, const Bytes& bytes, IndexRecordOption written,
                                IndexRecordOption requested) -> std::pair<std::string, std::vector<Doc>> {
        auto opened = BlockSegmentPostings::open_bytes(n, SharedBytes::copy_of(bytes), written, requested);
        if (!opened) return {opened.error().display(), {}};
        std::vector<Doc> out;
        for (std::size_t i = 0; i < opened->docs().size(); ++i) out.push_back({opened->doc(i), opened->freq(i)});
        return {"", out};
    };
    const auto short_view = [](std::uint32_t n, const Bytes& bytes, IndexRecordOption written,
                               IndexRecordOption requested) -> std::pair<std::string, std::vector<Doc>> {
        BlockSegmentPostings::ShortList list;
        list.freqs.fill(7);  // what a caller's array may hold before
        auto count = BlockSegmentPostings::decode_short(n, SharedBytes::copy_of(bytes), written, requested, list);
        if (!count) return {count.error().display(), {}};
        std::vector<Doc> out;
        for (std::uint32_t i = 0; i < *count; ++i) out.push_back({list.docs[i], list.freqs[i]});
        return {"", out};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Doc> docs = docs_from(2, c.n, c.step);
        const OneTerm term(c.field, docs, c.field.id != 0);
        const IndexRecordOption written = term.reader->record_option();
        const auto whole = short_view(c.n, term.postings, written, c.requested);
        ASSERT_EQ(whole.first, "");
        ASSERT_EQ(whole.second.size(), docs.size());
        for (std::size_t i = 0; i < docs.size(); ++i) {
            EXPECT_EQ(whole.second[i].doc, docs[i].doc);
            const bool freqs = written != IndexRecordOption::Basic && c.requested != IndexRecordOption::Basic;
            EXPECT_EQ(whole.second[i].tf, freqs ? docs[i].tf : 1u) << i;
        }
        // Through the field's reader too, as the term weight calls it.
        BlockSegmentPostings::ShortList list;
        ASSERT_EQ(MUST(term.reader->read_short_postings(term.info, c.requested, list)), c.n);
        EXPECT_EQ(list.docs[c.n - 1], docs.back().doc);
        for (std::size_t len = 0; len <= term.postings.size(); ++len) {
            const Bytes cut(term.postings.begin(), term.postings.begin() + static_cast<std::ptrdiff_t>(len));
            ASSERT_EQ(short_view(c.n, cut, written, c.requested), cursor_view(c.n, cut, written, c.requested))
                << "cut at " << len;
        }
        for (std::size_t at = 0; at < term.postings.size(); ++at) {
            for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
                Bytes damaged = term.postings;
                damaged[at] = value;
                ASSERT_EQ(short_view(c.n, damaged, written, c.requested),
                          cursor_view(c.n, damaged, written, c.requested))
                    << "byte " << at << " = " << int{value};
            }
        }
    }
}

TEST(PostingsReaders, DamagedBytesAreErrorsNeverBadReads) {
    const OneTerm big(Field{2}, docs_from(0, 300, 7));
    const IndexRecordOption option = IndexRecordOption::WithFreqsAndPositions;
    // Every truncated prefix of a term with skip data, blocks and a tail is an error, except the one cut right
    // after the tail's doc deltas: a tail without frequencies is how a term written without them ends. That one
    // reads its documents and leaves the frequencies alone, inside the bytes.
    std::size_t accepted = 0;
    for (std::size_t len = 0; len < big.postings.size(); ++len) {
        auto cut = BlockSegmentPostings::open_bytes(300, SharedBytes::copy_of(std::span(big.postings).first(len)),
                                                    option, option);
        if (!cut) continue;
        ++accepted;
        cut->advance();
        cut->advance();
        EXPECT_EQ(cut->docs().size(), 44u);
    }
    EXPECT_EQ(accepted, 1u);
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    // The skip length is one byte, then two 12-byte entries: the blocks end at docs 889 (79 03 00 00) and 1785
    // (F9 06 00 00).
    const Case cases[] = {
        {"skip length past the end", 0, 0xFF},
        {"doc bit width above 32", 1 + 4, 0x40 | 33},
        {"tf bit width above 32", 1 + 5, 40},
        {"a block ending below the one before it", 13 + 1, 0x00},
        {"a block ending past every document", 13 + 3, 0xFF},
        {"a first block ending below doc 127", 1 + 1, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = big.postings;
        damaged[c.at] = c.value;
        EXPECT_FALSE(BlockSegmentPostings::open_bytes(300, SharedBytes::copy_of(damaged), option, option).has_value());
    }
    // A document count that does not match the skip data.
    EXPECT_FALSE(BlockSegmentPostings::open_bytes(500, SharedBytes::copy_of(big.postings), option, option));
    // Blocks ending at doc 1785 with 44 more documents after them cannot fit in a segment of 1800 documents, nor
    // 300 documents in one of 299.
    const auto past_end = BlockSegmentPostings::open_bytes(300, SharedBytes::copy_of(big.postings), option, option, 1800);
    ASSERT_FALSE(past_end.has_value());
    EXPECT_EQ(past_end.error().display(), "postings: documents up to 1829 in a segment of 1800 documents");
    EXPECT_FALSE(BlockSegmentPostings::open_bytes(300, SharedBytes::copy_of(big.postings), option, option, 299));
    EXPECT_TRUE(BlockSegmentPostings::open_bytes(300, SharedBytes::copy_of(big.postings), option, option, 2094));
    // Position streams: a block count past the bytes, a width above 32, a cut tail.
    for (const Bytes& bad : {Bytes{0x85, 1}, Bytes{0x81, 33}, Bytes{0x80, 0x01}, Bytes{0x81, 2, 0}}) {
        EXPECT_FALSE(PositionReader::open(SharedBytes::copy_of(bad)).has_value());
    }
    // A postings section shorter than its token count.
    EXPECT_FALSE(InvertedIndexReader::create(TermDictionary::empty(), FileSlice::from_vector({1, 2, 3}),
                                             FileSlice::empty(), option)
                     .has_value());
    // A term range outside the section.
    TermInfo outside = big.info;
    outside.postings_range.end += 1000;
    EXPECT_FALSE(big.reader->read_postings(outside, option).has_value());
}

// A block whose documents turn out damaged when it is decoded ends the list where it stands, whichever way the
// cursor reaches it, and the damage is kept on the list and in the thread's open PostingsDamageScope.
TEST(BlockSegmentPostings, ADamagedBlockEndsTheListAndIsReported) {
    const OneTerm term(Field{2}, docs_from(0, 300, 7));  // docs 0, 7, ..., 2093: blocks ending at 889 and 1785
    const IndexRecordOption option = IndexRecordOption::WithFreqsAndPositions;
    const testing::PostingsLayout layout = testing::postings_layout(term.postings, 300, option);
    constexpr std::uint32_t kMaxDoc = 2094;
    using Kind = PostingsDamage::Kind;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::uint32_t target;  // a doc of the damaged block
        PostingsDamage expected;
    };
    const Case cases[] = {
        {"second block's steps zeroed", [&](Bytes& b) { std::fill_n(b.begin() + layout.block_starts[1], 48, 0); },
         1000, {Kind::BlockEnd, 1017, 1785}},
        {"tail's first document repeating the block's last", [&](Bytes& b) { b[layout.tail_start] = 0x80; }, 2050,
         {Kind::OutOfOrder, 1785, 1785}},
        {"tail's last document past the segment's end", [&](Bytes& b) { b[layout.tail_start + 43] = 0xFF; }, 2050,
         {Kind::PastEnd, 2213, kMaxDoc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = term.postings;
        c.damage(damaged);
        const auto open = [&] {
            return MUST(BlockSegmentPostings::open_bytes(300, SharedBytes::copy_of(damaged), option, option, kMaxDoc));
        };
        const auto ended = [&](const BlockSegmentPostings& block) {
            EXPECT_TRUE(block.docs().empty());
            EXPECT_EQ(block.doc(0), kTerminated);
            EXPECT_EQ(block.skip_reader().last_doc_in_block(), kTerminated);
            EXPECT_EQ(block.damage(), c.expected);
        };
        {
            // Without a scope the list still ends, and keeps what ended it.
            BlockSegmentPostings block = open();
            std::uint32_t seen = 0, last = 0;
            for (; !block.docs().empty(); block.advance()) {
                for (const std::uint32_t d : block.docs()) EXPECT_TRUE(seen++ == 0 || d > last) << d;
                last = block.docs().back();
            }
            EXPECT_LT(seen, 300u);
            ended(block);
            block.advance();
            ended(block);
        }
        for (const bool shallow : {false, true}) {
            SCOPED_TRACE(shallow ? "shallow seek, then load" : "seek");
            const PostingsDamageScope scope;
            BlockSegmentPostings block = open();
            if (shallow) {
                block.shallow_seek(c.target);
                block.load_block();
            } else {
                EXPECT_EQ(block.doc(block.seek(c.target)), kTerminated);
            }
            ended(block);
            EXPECT_EQ(scope.first(), c.expected.describe());
            EXPECT_EQ(block.doc(block.seek(c.target + 1)), kTerminated);
        }
    }
    EXPECT_EQ((PostingsDamage{Kind::PastEnd, 2213, kMaxDoc}.describe()), "document 2213 past the segment's 2094 documents");
    EXPECT_EQ((PostingsDamage{Kind::OutOfOrder, 1785, 1785}.describe()), "document 1785 after document 1785");
    EXPECT_EQ((PostingsDamage{Kind::BlockEnd, 1017, 1785}.describe()), "block ends at document 1017, its skip entry at 1785");
}

TEST(PositionReader, SmallStreamIsAllTail) {
    PositionReader reader = MUST(PositionReader::open(SharedBytes::copy_of(Bytes{0x80, 0x82, 0x83, 0x81})));
    EXPECT_EQ(reader.num_values(), 3u);
    std::vector<std::uint32_t> out(3);
    reader.read(0, out);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{2, 3, 1}));
    std::vector<std::uint32_t> past(2);
    reader.read(2, past);  // one value inside, one past the stream's end
    EXPECT_EQ(past, (std::vector<std::uint32_t>{1, 0}));
}

// A merge decodes a short list's whole stream at once into one buffer kept across terms: every size around the
// block boundaries gives exactly the written deltas, and damaged streams fail as PositionReader::open fails.
TEST(PositionStream, DecodedWholeItGivesTheWrittenDeltas) {
    std::mt19937 rng(5);
    std::vector<std::uint32_t> buffer(1000, 0xDEADBEEFu);  // left over from a longer term
    for (const std::size_t n : {0u, 1u, 127u, 128u, 129u, 256u, 3u * 128u + 57u}) {
        SCOPED_TRACE(n);
        std::vector<std::uint32_t> deltas(n);
        for (std::uint32_t& d : deltas) d = static_cast<std::uint32_t>(rng()) >> (rng() % 32);
        directory::RamDirectory dir;
        directory::ByteCountingWriter out(MUST(dir.open_write("p")));
        PositionSerializer serializer(out);
        serializer.write_positions_delta(deltas);
        ASSERT_TRUE(serializer.close_term().has_value());
        ASSERT_TRUE(serializer.close().has_value());
        ASSERT_TRUE(out.terminate().has_value());
        const Bytes bytes = MUST(dir.atomic_read("p"));
        ASSERT_EQ(MUST(decode_position_stream(bytes, buffer)), n);
        ASSERT_GE(buffer.size(), 1000u);
        EXPECT_TRUE(std::equal(deltas.begin(), deltas.end(), buffer.begin()));
    }
    for (const Bytes& bad : {Bytes{0x85, 1}, Bytes{0x81, 33}, Bytes{0x80, 0x01}, Bytes{0x81, 2, 0}, Bytes{}}) {
        EXPECT_FALSE(decode_position_stream(bad, buffer).has_value());
        EXPECT_FALSE(PositionReader::open(SharedBytes::copy_of(bad)).has_value());
    }
}

TEST(PositionReader, RunningSumsEqualTheSumsOfTheValuesRead) {
    // One stream of 3 full blocks and a tail, with deltas of every width up to 20 bits.
    std::mt19937 rng(77);
    std::vector<std::uint32_t> deltas(3 * 128 + 57);
    for (std::uint32_t& d : deltas) d = static_cast<std::uint32_t>(rng()) >> (12 + rng() % 20);
    directory::RamDirectory dir;
    directory::ByteCountingWriter out(MUST(dir.open_write("p")));
    PositionSerializer serializer(out);
    serializer.write_positions_delta(deltas);
    ASSERT_TRUE(serializer.close_term().has_value());
    ASSERT_TRUE(serializer.close().has_value());
    ASSERT_TRUE(out.terminate().has_value());
    const SharedBytes bytes = SharedBytes::copy_of(MUST(dir.atomic_read("p")));
    PositionReader values = MUST(PositionReader::open(bytes));
    PositionReader sums = MUST(PositionReader::open(bytes));
    ASSERT_EQ(values.num_values(), deltas.size());
    // Forward, backward, across block ends, empty, and running past the stream's end (values read as 0); with a
    // base that wraps.
    struct Read {
        std::uint64_t offset;
        std::size_t len;
        std::uint32_t base;
    };
    std::vector<Read> reads = {{0, 5, 0},     {120, 20, 7},  {130, 300, 1},  {10, 3, 0xFFFFFFF0u},
                               {383, 2, 0},   {384, 57, 9},  {430, 40, 0},   {441, 0, 3},
                               {0, 441, 0},   {255, 1, 0},   {256, 128, 0}};
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t offset = rng() % 460;
        reads.push_back({offset, rng() % 140, static_cast<std::uint32_t>(rng())});
    }
    for (const Read& r : reads) {
        SCOPED_TRACE("offset " + std::to_string(r.offset) + " len " + std::to_string(r.len));
        std::vector<std::uint32_t> v(r.len), got(r.len);
        values.read(r.offset, v);
        sums.read_sums(r.offset, r.base, got);
        std::uint32_t running = r.base;
        for (std::size_t k = 0; k < r.len; ++k) {
            running += v[k];
            ASSERT_EQ(got[k], running) << k;
            const std::uint64_t at = r.offset + k;
            ASSERT_EQ(v[k], at < deltas.size() ? deltas[at] : 0u) << k;
        }
    }
}

}  // namespace
}  // namespace fendra
