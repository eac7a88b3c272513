/*
 * Checks how token counts per document are squeezed into one byte each, written per field and read
 * back. The writer collects the bytes in document order, is padded to the segment's size, and then
 * serializes through a composite file in a RAM directory, optionally reordered by a document
 * mapping. Readers opened on that file return the byte or the count it stands for. Fields that
 * keep no norms are ignored on recording and have no reader.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/fieldnorm/fieldnorm_code.hpp"
#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"
#include "fendra/src/fieldnorm/fieldnorms_writer.hpp"
#include "fendra/tests/postings/postings_test_support.hpp"

namespace fendra {
namespace {

// Encoding rounds down to the nearest representable count. Ids 40 and 41 stand for 40 and 42, so a
// count of 41 gets id 40, and 43 gets id 41.
TEST(FieldNormCode, CountsMapToTheLargestIdNotAbove) {
    struct Case {
        std::uint32_t count;
        std::uint8_t id;
    };
    const Case cases[] = {
        {0, 0}, {1, 1}, {40, 40}, {41, 40}, {42, 41}, {43, 41}, {56, 48}, {59, 48}, {60, 49},
        {32792, 128}, {2013265943u, 254}, {2013265944u, 255}, {std::numeric_limits<std::uint32_t>::max(), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(fieldnorm_to_id(c.count), c.id);
    }
    EXPECT_EQ(id_to_fieldnorm(40), 40u);
    EXPECT_EQ(id_to_fieldnorm(41), 42u);
    EXPECT_EQ(id_to_fieldnorm(255), 2013265944u);
    // Decoding and encoding again must return the same id for all 256 ids. The counter is an int
    // because a one-byte counter would wrap at 255 and never end the loop.
    for (int id = 0; id < 256; ++id) EXPECT_EQ(fieldnorm_to_id(id_to_fieldnorm(static_cast<std::uint8_t>(id))), id);
}

// The tests address these fields by position: 0 is indexed with norms, 1 is indexed without them,
// and 2 isn't indexed.
Schema norms_schema() {
    SchemaBuilder b;
    b.add_text_field("with", testing::text_options(IndexRecordOption::WithFreqs, true));
    b.add_text_field("without", testing::text_options(IndexRecordOption::WithFreqs, false));
    b.add_text_field("stored_only", TextOptions{});
    return std::move(b).build();
}

TEST(FieldNormsWriter, SkippedDocumentsGetIdZeroAndTheFileHoldsMaxDocBytes) {
    FieldNormsWriter writer = FieldNormsWriter::for_schema(norms_schema());
    EXPECT_EQ(writer.fields_with_fieldnorm(), std::vector<Field>{Field{0}});
    writer.record(0, Field{0}, 5);
    writer.record(3, Field{0}, 100);
    writer.record(1, Field{1}, 7);   // keeps no norms: ignored
    writer.record(2, Field{2}, 7);   // not indexed: ignored
    writer.record(2, Field{99}, 7);  // beyond the schema: ignored
    // Documents after the last recorded one need a byte too, so the padding has to come before
    // serialize().
    writer.fill_up_to_max_doc(10);

    directory::RamDirectory dir;
    ASSERT_TRUE(writer.serialize(FieldNormsSerializer(directory::CompositeWrite(MUST(dir.open_write("n")))), nullptr)
                    .has_value());
    const FieldNormReaders readers = MUST(FieldNormReaders::open(MUST(dir.open_read("n"))));
    const auto reader = MUST(readers.get_field(Field{0}));
    ASSERT_TRUE(reader.has_value());
    ASSERT_EQ(reader->num_docs(), 10u);
    // Documents 1 and 2 were skipped between records and 4 to 9 were padded; both get id 0. The
    // count 100 is compared in encoded form because larger counts may be rounded.
    const std::vector<std::uint8_t> expected = {5, 0, 0, fieldnorm_to_id(100), 0, 0, 0, 0, 0, 0};
    for (std::uint32_t d = 0; d < 10; ++d) EXPECT_EQ(reader->fieldnorm_id(d), expected[d]) << d;
    EXPECT_EQ(reader->fieldnorm(3), id_to_fieldnorm(fieldnorm_to_id(100)));
    EXPECT_FALSE(MUST(readers.get_field(Field{1})).has_value());
}

TEST(FieldNormsWriter, MappingWritesTheOldDocumentsByteForEachNewDocument) {
    FieldNormsWriter writer = FieldNormsWriter::for_schema(norms_schema());
    for (std::uint32_t d = 0; d < 3; ++d) writer.record(d, Field{0}, d + 1);
    writer.fill_up_to_max_doc(3);
    // The list gives the old document for each new one. Old documents 0, 1, 2 hold 1, 2, 3, so the
    // new order {2, 0, 1} reads 3, 1, 2.
    const auto mapping = indexer::doc_id_mapping_from_new_to_old({2, 0, 1});
    directory::RamDirectory dir;
    ASSERT_TRUE(
        writer.serialize(FieldNormsSerializer(directory::CompositeWrite(MUST(dir.open_write("n")))), &mapping)
            .has_value());
    const auto reader = *MUST(MUST(FieldNormReaders::open(MUST(dir.open_read("n")))).get_field(Field{0}));
    EXPECT_EQ(reader.fieldnorm_id(0), 3);
    EXPECT_EQ(reader.fieldnorm_id(1), 1);
    EXPECT_EQ(reader.fieldnorm_id(2), 2);
}

// Documents must be recorded in strictly rising order per field: after document 4, both 4 again
// and the earlier 2 abort. Each death check runs in a child process, so the writer here is
// unchanged between them.
TEST(FieldNormsWriterDeathTest, RecordingADocumentTwiceIsAFault) {
    FieldNormsWriter writer = FieldNormsWriter::for_schema(norms_schema());
    writer.record(4, Field{0}, 1);
    EXPECT_DEATH(writer.record(4, Field{0}, 1), "Cannot register a given fieldnorm twice");
    EXPECT_DEATH(writer.record(2, Field{0}, 1), "Cannot register a given fieldnorm twice");
}

TEST(FieldNormReader, ConstantReaderAnswersTheSameForEveryDocument) {
    const FieldNormReader reader = FieldNormReader::constant(7, 1);
    EXPECT_EQ(reader.num_docs(), 7u);
    for (std::uint32_t d = 0; d < 7; ++d) {
        EXPECT_EQ(reader.fieldnorm_id(d), 1);
        EXPECT_EQ(reader.fieldnorm(d), 1u);
    }
    // The constant reader returns the count it was given, whereas the file-backed reader above is
    // compared with the count decoded from its byte.
    EXPECT_EQ(FieldNormReader::constant(3, 100).fieldnorm(0), 100u);
}

TEST(FieldNormReaders, DamagedFileIsAnError) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_FALSE(FieldNormReaders::open(FileSlice::from_vector(bytes)).has_value());
}

}  // namespace
}  // namespace fendra
