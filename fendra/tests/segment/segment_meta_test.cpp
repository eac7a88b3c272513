/*
 * Checks how a segment id is spelled and parsed, which files a segment's record claims, and how
 * the inventory forgets records that are no longer held. Records come from an inventory, new or
 * tracked from given values, and others are derived from them by setting a document count or
 * deletes. A flag on the record decides whether the temporary store counts among its files, and
 * deriving turns it on again. The inventory's list feeds living_files, so the lifetime of a
 * record's handle decides which files are named as living.
 */
#include "fendra/src/segment/segment_meta.hpp"

#include <gtest/gtest.h>

namespace fendra::segment {
namespace {

// Sixteen different bytes, so that a misplaced one shows in the text. kStem is the same bytes in
// lower-case hex and has to change along with them.
const SegmentId kId(SegmentId::Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
                                     0xEE, 0xFF});
constexpr const char* kStem = "00112233445566778899aabbccddeeff";

TEST(SegmentId, TextForms) {
    EXPECT_EQ(kId.uuid_string(), kStem);
    EXPECT_EQ(kId.short_uuid_string(), "00112233");
    EXPECT_EQ(kId.debug(), "Seg(00112233)");
    EXPECT_EQ(kId.hyphenated_string(), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(SegmentId, Parsing) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Accepted are 32 plain digits, upper case too, and the form with all four hyphens. A missing
    // digit, hyphens in only some places, a letter g and empty text are refused.
    const Case cases[] = {
        {"00112233-4455-6677-8899-aabbccddeeff", true}, {"00112233445566778899AABBCCDDEEFF", true},
        {"00112233-4455-6677-8899-aabbccddeef", false}, {"0011223344556677-8899-aabbccddeeff", false},
        {"00112233-4455-6677-8899-aabbccddeefg", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto id = SegmentId::from_uuid_string(c.text);
        EXPECT_EQ(id.has_value(), c.ok);
        if (id) {
            EXPECT_EQ(*id, kId);
        }
    }
}

TEST(SegmentId, RandomIdsAreVersionFourAndDistinct) {
    const SegmentId a = SegmentId::generate_random(), b = SegmentId::generate_random();
    EXPECT_NE(a, b);
    // A version 4 UUID keeps its version in the upper half of byte 6 and the bits 10 at the top of
    // byte 8, hence the mask C0 and the result 80.
    EXPECT_EQ(a.bytes()[6] >> 4, 4);
    EXPECT_EQ(a.bytes()[8] & 0xC0, 0x80);
}

TEST(SegmentMeta, ComponentFileNames) {
    auto inventory = SegmentMetaInventory::create();
    auto meta = inventory->new_segment_meta(kId, 0);
    const std::string stem = kStem;
    struct Case {
        SegmentComponent component;
        std::string name;
    };
    // The delete file is the one name that carries an opstamp, which is 0 while the record has no
    // deletes.
    const Case cases[] = {
        {SegmentComponent::Postings, stem + ".idx"},     {SegmentComponent::Positions, stem + ".pos"},
        {SegmentComponent::FastFields, stem + ".fast"},  {SegmentComponent::FieldNorms, stem + ".fieldnorm"},
        {SegmentComponent::Terms, stem + ".term"},       {SegmentComponent::Store, stem + ".store"},
        {SegmentComponent::TempStore, stem + ".store.temp"}, {SegmentComponent::Delete, stem + ".0.del"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meta.relative_path(c.component), c.name);
    }
}

TEST(SegmentMeta, FileListFollowsDeletesAndTheTemporaryStoreFlag) {
    auto inventory = SegmentMetaInventory::create();
    // Regression: a new segment's record left its temporary store out of the living files.
    auto created = inventory->new_segment_meta(kId, 0);
    EXPECT_TRUE(created.include_temp_doc_store());
    EXPECT_TRUE(created.list_files().contains(std::string(kStem) + ".store.temp"));
    // Tracked without the flag, the record claims seven files: the eight components less the
    // temporary store.
    auto read_from_meta = inventory->track({kId, 0, std::nullopt});
    EXPECT_EQ(read_from_meta.list_files().size(), 7u);
    EXPECT_FALSE(read_from_meta.list_files().contains(std::string(kStem) + ".store.temp"));

    // Deriving turns the flag on although the source has it off, which brings in the eighth file
    // until it is untracked on this record.
    auto written = read_from_meta.with_max_doc(10);
    EXPECT_TRUE(written.include_temp_doc_store());
    EXPECT_EQ(written.list_files().size(), 8u);
    written.untrack_temp_docstore();
    EXPECT_EQ(written.list_files().size(), 7u);

    // Deletes rename the delete file from 0 to 42 rather than add one, and leave 10 - 3 = 7
    // documents. The debug text below shows the flag on again, though it was just cleared on the
    // source.
    auto deleted = written.with_delete_meta(3, 42);
    EXPECT_TRUE(deleted.list_files().contains(std::string(kStem) + ".42.del"));
    EXPECT_FALSE(deleted.list_files().contains(std::string(kStem) + ".0.del"));
    EXPECT_EQ(deleted.num_docs(), 7u);
    EXPECT_EQ(deleted.num_deleted_docs(), 3u);
    EXPECT_EQ(deleted.delete_opstamp(), 42u);
    EXPECT_EQ(deleted.inner().debug(),
              "InnerSegmentMeta { segment_id: Seg(00112233), max_doc: 10, deletes: Some(DeleteMeta { num_deleted_docs: "
              "3, opstamp: 42 }), include_temp_doc_store: true }");
    // Deleting exactly as many documents as there are is still allowed.
    auto all_deleted = written.with_delete_meta(10, 43);
    EXPECT_EQ(all_deleted.num_docs(), 0u);
}

TEST(SegmentMetaInventory, ListsOnlyRecordsStillHeld) {
    auto inventory = SegmentMetaInventory::create();
    auto kept = inventory->new_segment_meta(kId, 5);
    {
        // The end of this scope releases the handle. The list in the next line is a temporary, so
        // it does not keep the record alive either.
        auto dropped = inventory->new_segment_meta(SegmentId::generate_random(), 1);
        EXPECT_EQ(inventory->list().size(), 2u);
    }
    auto listed = inventory->list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id(), kId);
    const auto living = living_files(*inventory);
    EXPECT_TRUE(living.contains("meta.json"));
    EXPECT_TRUE(living.contains(std::string(kStem) + ".idx"));
    EXPECT_TRUE(living.contains(std::string(kStem) + ".store.temp"));
    // Eight component files of the kept record, temporary store included, plus meta.json.
    EXPECT_EQ(living.size(), 9u);
}

TEST(SegmentMetaDeathTest, DerivationFaults) {
    auto inventory = SegmentMetaInventory::create();
    auto meta = inventory->new_segment_meta(kId, 0).with_max_doc(4);
    // A document count can be set only while it is 0 and there are no deletes. The next statement
    // starts from 0 and deletes 0 of 0 documents, so the deletes check is what stops it. Its
    // parentheses are escaped because the expected text is a regular expression.
    EXPECT_DEATH((void)meta.with_max_doc(5), "left: 4\n right: 0");
    EXPECT_DEATH((void)inventory->new_segment_meta(kId, 0).with_delete_meta(0, 1).with_max_doc(2),
                 "assertion failed: self.tracked.deletes.is_none\\(\\)");
    EXPECT_DEATH((void)meta.with_delete_meta(5, 1), "There cannot be more deleted docs than there are docs.");
}

}  // namespace
}  // namespace fendra::segment
