#include "fendra/src/postings/postings_serializer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fendra/src/termdict/term_dictionary.hpp"
#include "fendra/tests/directory/delegating_directory.hpp"
#include "fendra/tests/postings/postings_test_support.hpp"

namespace fendra {
namespace {

using testing::Bytes;
using testing::SegmentFiles;

struct SerializedDoc {
    std::uint32_t doc;
    std::uint32_t tf;
};

// Writes one term into `field` and returns the field's postings section (header included).
// With `scratch`, the field spills to scratch files of a directory that counts them, as a merge's does.
Bytes one_term(Field field, const std::vector<SerializedDoc>& docs, bool record_tf,
               std::optional<FieldNormReader> norms = std::nullopt, Bytes* positions = nullptr,
               const std::shared_ptr<directory::testing::ScratchCounter::Counts>& scratch = nullptr) {
    SegmentFiles files(testing::three_option_schema());
    if (scratch) {
        files.serializer().spill_to(std::make_shared<directory::testing::ScratchCounter>(
            std::make_shared<directory::RamDirectory>(), scratch));
    }
    auto fs = MUST(files.serializer().new_field(field, 1234, std::move(norms)));
    EXPECT_TRUE(fs.new_term(testing::bytes_of("t"), static_cast<std::uint32_t>(docs.size()), record_tf).has_value());
    std::vector<std::uint32_t> deltas;
    for (const SerializedDoc& d : docs) {
        // Like the doc-id recorder, a term without frequencies gives 0 and no positions.
        const std::uint32_t tf = record_tf ? d.tf : 0;
        deltas.assign(fs.mode() == IndexRecordOption::WithFreqsAndPositions ? tf : 0, 1);
        fs.write_doc(d.doc, tf, deltas);
    }
    EXPECT_TRUE(std::move(fs).close().has_value());
    files.close();
    if (positions) *positions = files.positions_of(field);
    const TermDictionary dict = MUST(TermDictionary::open_typed(*files.terms().open_read(field.id)));
    const TermInfo info = *MUST(dict.get("t"));
    const Bytes all = files.postings_of(field);
    EXPECT_EQ(info.doc_freq, docs.size());
    EXPECT_EQ(info.postings_range, (ByteRange{0, all.size() - kPostingsHeaderSize}));
    return all;
}

std::vector<SerializedDoc> consecutive(std::uint32_t first, std::size_t n, std::uint32_t tf) {
    std::vector<SerializedDoc> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back({first + static_cast<std::uint32_t>(i), tf});
    return out;
}

TEST(PostingsSerializer, TailOnlyTermIsDocDeltasThenFrequencies) {
    // Header u64 1234, then deltas 0, 5 and frequencies 3, 1.
    EXPECT_EQ(one_term(Field{1}, {{0, 3}, {5, 1}}, true),
              (Bytes{0xD2, 0x04, 0, 0, 0, 0, 0, 0, 0x80, 0x85, 0x83, 0x81}));
    // Without frequencies only the deltas.
    EXPECT_EQ(one_term(Field{0}, {{0, 3}, {5, 1}}, true), (Bytes{0xD2, 0x04, 0, 0, 0, 0, 0, 0, 0x80, 0x85}));
    // 127 documents: no skip data at all.
    EXPECT_EQ(one_term(Field{0}, consecutive(0, 127, 1), false).size(), 8u + 127u);
}

TEST(PostingsSerializer, OneFullBlockHasOneSkipEntryAndNoTail) {
    struct Case {
        const char* name;
        Field field;
        bool record_tf;
        Bytes after_header;
    };
    // Docs 0..127 with frequency 1: both packed blocks have width 0, so only skip data remains; without field
    // norms the block-max pair is (0, 0).
    const Case cases[] = {
        {"basic", Field{0}, true, {0x85, 127, 0, 0, 0, 0x40}},
        {"freq", Field{1}, true, {0x88, 127, 0, 0, 0, 0x40, 0, 0, 0}},
        {"position", Field{2}, true, {0x8C, 127, 0, 0, 0, 0x40, 0, 128, 0, 0, 0, 0, 0}},
        {"position field, term without frequencies", Field{2}, false, {0x85, 127, 0, 0, 0, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes positions;
        const Bytes all = one_term(c.field, consecutive(0, 128, 1), c.record_tf, std::nullopt, &positions);
        EXPECT_EQ(Bytes(all.begin() + 8, all.end()), c.after_header);
        if (c.field == Field{2} && !c.record_tf) { EXPECT_EQ(positions, Bytes{0x80}); }
    }
}

TEST(PostingsSerializer, SecondBlockPacksRelativeToTheFirstBlocksLastDoc) {
    // Docs 10..265: block 0 stores 10 then zeros (width 4), block 1 all zeros after 137 (width 0); tail empty.
    const Bytes all = one_term(Field{0}, consecutive(10, 256, 1), false);
    const Bytes expected_skip = {0x8A, 137, 0, 0, 0, 0x44, 9, 1, 0, 0, 0x40};
    EXPECT_EQ(Bytes(all.begin() + 8, all.begin() + 8 + 11), expected_skip);
    EXPECT_EQ(all.size(), 8u + 11u + 16u * 4u);
}

TEST(PostingsSerializer, BlockMaxKeepsTheBestPairWithTheLaterDocumentOnTies) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> fieldnorm_ids;
        std::vector<SerializedDoc> docs;
        std::uint8_t best_id;
        std::uint8_t best_tf;
    };
    std::vector<SerializedDoc> saturated = consecutive(0, 128, 1);
    saturated[7].tf = 300;
    const Case cases[] = {
        // Every document equal: the last one's pair is kept.
        {"ties", std::vector<std::uint8_t>(128, 5), consecutive(0, 128, 2), 5, 2},
        {"saturated frequency", std::vector<std::uint8_t>(128, 5), saturated, 5, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> ids = c.fieldnorm_ids;
        ids[127] = c.best_id;
        const Bytes all = one_term(Field{1}, c.docs, true, FieldNormReader::for_fieldnorm_ids(ids));
        EXPECT_EQ(all[8 + 1 + 6], c.best_id);
        EXPECT_EQ(all[8 + 1 + 7], c.best_tf);
    }
    // A short document beats a long one with the same frequency.
    std::vector<std::uint8_t> ids(128, 40);
    ids[3] = 2;
    const Bytes all = one_term(Field{1}, consecutive(0, 128, 1), true, FieldNormReader::for_fieldnorm_ids(ids));
    EXPECT_EQ(all[8 + 1 + 6], 2);
    // Without field norms the pair is (0, 0).
    const Bytes plain = one_term(Field{1}, consecutive(0, 128, 3), true);
    EXPECT_EQ(plain[8 + 1 + 6], 0);
    EXPECT_EQ(plain[8 + 1 + 7], 0);
}

TEST(PostingsSerializer, FieldWithoutTermsStillWritesAnEmptyDictionary) {
    SegmentFiles files(testing::three_option_schema());
    auto fs = MUST(files.serializer().new_field(Field{2}, 0, std::nullopt));
    ASSERT_TRUE(std::move(fs).close().has_value());
    files.close();
    const TermDictionary dict = MUST(TermDictionary::open_typed(*files.terms().open_read(2)));
    EXPECT_EQ(dict.num_terms(), 0u);
    EXPECT_EQ(files.postings_of(Field{2}).size(), 8u);
}

TEST(PostingsSerializerDeathTest, OpeningATermWhileOneIsOpenIsAFault) {
    SegmentFiles files(testing::three_option_schema());
    auto fs = MUST(files.serializer().new_field(Field{0}, 0, std::nullopt));
    ASSERT_TRUE(fs.new_term(testing::bytes_of("a"), 0, false).has_value());
    EXPECT_DEATH((void)fs.new_term(testing::bytes_of("b"), 0, false),
                 "Called new_term, while the previous term was not closed.");
}

// A term whose blocks pass the spill size (a merge's common term, hundreds of kilobytes) keeps only the last part of
// them in memory, the rest in the scratch file until its skip data is written, and writes the same bytes.
TEST(PostingsSerializer, ATermSpilledToScratchWritesTheSameBytes) {
    std::mt19937_64 rng(7);
    std::vector<SerializedDoc> docs;
    for (std::uint32_t d = 0; docs.size() < 300'000; d += 1 + static_cast<std::uint32_t>(rng() % 9))
        docs.push_back({d, 1 + static_cast<std::uint32_t>(rng() % 60)});
    for (const Field field : {Field{0}, Field{1}, Field{2}}) {
        SCOPED_TRACE(field.id);
        auto scratch = std::make_shared<directory::testing::ScratchCounter::Counts>();
        const Bytes held = one_term(field, docs, true);
        ASSERT_GT(held.size(), 2 * kPostingsSpillBytes);
        EXPECT_TRUE(one_term(field, docs, true, std::nullopt, nullptr, scratch) == held);
        // Every piece but the last, and none of the skip data, went through the scratch file.
        EXPECT_GE(scratch->bytes.load(), kPostingsSpillBytes);
        EXPECT_LE(scratch->bytes.load(), held.size());
    }
}

}  // namespace
}  // namespace fendra
