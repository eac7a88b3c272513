/*
 * Pins the byte layout of composite files and checks that reading one gives back what was written.
 * Such a file holds the section bodies one after another, then a table of their offsets and
 * addresses, then the table's length in four little-endian bytes, so a reader starts from the end.
 * Helpers write files through an in-memory directory that adds no footer, which lets the tests
 * compare exact bytes. Hand-made bodies cover damaged tables, and one test goes through the
 * managed directory, where a footer follows the table.
 */
#include "fendra/src/directory/composite_file.hpp"

#include <gtest/gtest.h>

#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/tests/directory/test_support.hpp"

namespace fendra::directory {
namespace {

using testing::bytes_of;

// The pair of field and idx is the section's address and may be used once per file; the same field
// can appear again with another idx.
struct Section {
    std::uint32_t field;
    std::uint64_t idx;
    std::string bytes;
};

// Writes a composite file through a plain in-memory directory (no footer) and returns its bytes.
std::vector<std::uint8_t> composite_bytes(const std::vector<Section>& sections) {
    RamDirectory directory;
    CompositeWrite writer(MUST(directory.open_write("c")));
    // EXPECT is used because a gtest ASSERT returns without a value and would not compile in a
    // function that returns a vector.
    for (const Section& s : sections) EXPECT_TRUE(writer.start_field(s.field, s.idx).write_all(bytes_of(s.bytes)).has_value());
    EXPECT_TRUE(std::move(writer).close().has_value());
    return MUST(directory.atomic_read("c"));
}

// Needs body_len to be at most the size of the input; the caller asserts the exact total size
// first.
std::vector<std::uint8_t> tail(const std::vector<std::uint8_t>& all, std::size_t body_len) {
    return {all.begin() + static_cast<std::ptrdiff_t>(body_len), all.end()};
}

TEST(CompositeFile, TableBytes) {
    struct Case {
        const char* name;
        std::vector<Section> sections;
        std::size_t body_len;
        std::vector<std::uint8_t> table_and_length;
    };
    // Numbers in the table are VInts of seven bits per byte, low group first, with the high bit
    // set on the last byte; the field is four little-endian bytes. In the second case 0x82 counts
    // two entries, 0x80 and 0x8A are the offsets 0 and 10, and the length is 1 + 6 + 6 = 13, or
    // 0x0D. In the third, idx 300 is 2 * 128 + 44, written 0x2C 0x82, which makes that table 14
    // bytes long.
    const Case cases[] = {
        {"no section", {}, 0, {0x80, 0x01, 0x00, 0x00, 0x00}},
        {"ten bytes then an empty section",
         {{0, 0, "0123456789"}, {2, 0, ""}},
         10,
         {0x82, 0x80, 0x00, 0x00, 0x00, 0x00, 0x80, 0x8A, 0x02, 0x00, 0x00, 0x00, 0x80, 0x0D, 0x00, 0x00, 0x00}},
        {"started out of field order, wide field and idx",
         {{3, 0, "abc"}, {0x01020304, 300, "de"}},
         5,
         {0x82, 0x80, 0x03, 0x00, 0x00, 0x00, 0x80, 0x83, 0x04, 0x03, 0x02, 0x01, 0x2C, 0x82, 0x0E, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = composite_bytes(c.sections);
        ASSERT_EQ(bytes.size(), c.body_len + c.table_and_length.size());
        EXPECT_EQ(tail(bytes, c.body_len), c.table_and_length);
    }
}

TEST(CompositeFile, RoundTripKeepsEverySectionExactly) {
    // Covers fields out of order, one field with two idx values, an empty section beside a large
    // one, and a last section that ends where the table begins.
    const std::vector<Section> sections = {{3, 0, "third field"}, {1, 0, ""}, {1, 1, std::string(9000, 'q')}, {7, 0, "z"}};
    auto file = MUST(CompositeFile::open(FileSlice::from_vector(composite_bytes(sections))));
    for (const Section& s : sections) {
        SCOPED_TRACE(std::to_string(s.field) + "/" + std::to_string(s.idx));
        auto slice = file.open_read(s.field, s.idx);
        ASSERT_TRUE(slice.has_value());
        EXPECT_EQ(MUST(slice->read_bytes()).as_string_view(), s.bytes);
    }
    // An unknown field and a known field with an unused idx both give no slice, unlike the empty
    // section 1/0, which is found and has length zero.
    EXPECT_FALSE(file.open_read(2).has_value());
    EXPECT_FALSE(file.open_read(3, 1).has_value());
    // sections() spans the bodies without the table or its length: 11 bytes for "third field", 0,
    // 9000 and 1.
    EXPECT_EQ(file.sections().len(), 11u + 9000u + 1u);
}

TEST(CompositeFile, EmptyTableGivesNoSections) {
    // 0x80 is an entry count of zero, and the table length is therefore 1.
    auto file = MUST(CompositeFile::open(FileSlice::from_vector({0x80, 0x01, 0x00, 0x00, 0x00})));
    EXPECT_FALSE(file.open_read(0).has_value());
    EXPECT_EQ(file.sections().len(), 0u);
}

TEST(CompositeFile, ThroughTheManagedDirectoryTheFooterFollowsTheTable) {
    auto managed = MUST(ManagedDirectory::open_managed(std::make_unique<RamDirectory>()));
    CompositeWrite writer(MUST(managed.open_write("seg.idx")));
    ASSERT_TRUE(writer.for_field(0).write_all(bytes_of("postings")).has_value());
    ASSERT_TRUE(std::move(writer).close().has_value());
    // The body has to come back without the footer, because the table length is looked for in the
    // last four bytes.
    auto body = MUST(managed.open_read("seg.idx"));
    auto file = MUST(CompositeFile::open(body));
    EXPECT_EQ(MUST(file.open_read(0)->read_bytes()).as_string_view(), "postings");
}

TEST(CompositeFile, CorruptTablesAreErrors) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;
        IoErrorKind kind;
        std::string message;  // empty: only the kind is pinned
    };
    // The last four bytes of each body are the table length, except in the first case, which is
    // too short to hold one. The offset case places a section at 5 while the table starts at 0,
    // since 11 bytes minus 4 for the length and 7 for the table leave no body. The huge count is a
    // ten-byte VInt worth 2^63, and it must fail on the first missing entry rather than by
    // reserving room for that many.
    const Case cases[] = {
        {"two bytes", {0x80, 0x01}, IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {"empty table", {0x00, 0x00, 0x00, 0x00}, IoErrorKind::InvalidData, "Reach end of buffer while reading VInt"},
        {"entry stops after its offset", {0x81, 0x80, 0x02, 0x00, 0x00, 0x00}, IoErrorKind::UnexpectedEof,
         "failed to fill whole buffer"},
        {"entry stops after its field", {0x81, 0x80, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00},
         IoErrorKind::InvalidData, "Reach end of buffer while reading VInt"},
        {"table length beyond the body", {0x80, 0xFF, 0x00, 0x00, 0x00}, IoErrorKind::InvalidData, ""},
        {"table length at u32 max", {0x80, 0xFF, 0xFF, 0xFF, 0xFF}, IoErrorKind::InvalidData, ""},
        {"offset past the table start", {0x81, 0x85, 0x00, 0x00, 0x00, 0x00, 0x80, 0x07, 0x00, 0x00, 0x00},
         IoErrorKind::InvalidData, ""},
        {"huge entry count", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81, 0x0A, 0x00, 0x00, 0x00},
         IoErrorKind::InvalidData, "Reach end of buffer while reading VInt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = CompositeFile::open(FileSlice::from_vector(c.body));
        // Damage has to show when the file is opened, before a section is asked for.
        ASSERT_FALSE(file.has_value());
        EXPECT_EQ(file.error().kind(), c.kind);
        if (!c.message.empty()) {
            EXPECT_EQ(file.error().message(), c.message);
        }
    }
}

TEST(CompositeFileDeathTest, StartingAnAddressTwiceIsAFault) {
    // The statement runs in a child process and the text is a regular expression matched against
    // its error output, so parentheses and bars are escaped.
    EXPECT_DEATH(
        {
            RamDirectory directory;
            CompositeWrite writer(MUST(directory.open_write("c")));
            (void)writer.for_field(3);
            (void)writer.for_field(3);
        },
        "assertion failed: !self.offsets.iter\\(\\).any\\(\\|el\\| el.0 == file_addr\\)");
}

}  // namespace
}  // namespace fendra::directory
