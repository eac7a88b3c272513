/*
 * Fixes the 28 bytes that close a document store and the errors for damaged ones. In little-endian
 * order they hold a four-byte version, an eight-byte offset, one byte for the compressor and 15
 * reserved bytes. Serialising appends them to the store's body, and extracting splits a file back
 * into the footer and that body.
 */
#include "fendra/src/store/footer.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace fendra {
namespace {

TEST(DocStoreFooter, GoldenBytes) {
    std::vector<std::uint8_t> out = {0xAA};  // the store's body before it stays untouched
    doc_store_footer_serialize({1000, DocStoreCompressor::Lz4}, out);
    // 1000 is E8 03 in the offset field, and the 01 after its eight bytes is the id of Lz4.
    const std::vector<std::uint8_t> expected = {0xAA, 0x01, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0x01,
                                                0,    0,    0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0,    0};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(kDocStoreFooterSize, 28u);

    std::vector<std::uint8_t> none;
    doc_store_footer_serialize({0, DocStoreCompressor::None}, none);
    ASSERT_EQ(none.size(), 28u);
    EXPECT_EQ(none[12], 0);
}

TEST(DocStoreFooter, ExtractsAndRefusesDamage) {
    std::vector<std::uint8_t> store = {1, 2, 3};
    // Eight different bytes in the offset, so that a swapped or dropped one shows.
    doc_store_footer_serialize({0x0102030405060708ULL, DocStoreCompressor::None}, store);
    const auto read = doc_store_footer_extract(FileSlice::from_vector(store));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->second.len(), 3u);
    EXPECT_EQ(read->first, (DocStoreFooter{0x0102030405060708ULL, DocStoreCompressor::None}));

    struct Case {
        const char* name;
        std::size_t byte;  // offset inside the footer to damage, or SIZE_MAX to keep only its last 27 bytes
        std::uint8_t value;
        IoErrorKind kind;
        const char* text;
    };
    // Byte 0 starts the version and byte 12 is the compressor id. Ids 0 and 1 are in use, so 2 is
    // the first unknown one.
    const Case cases[] = {
        {"too short", SIZE_MAX, 0, IoErrorKind::UnexpectedEof,
         "File corrupted. The file is smaller than Footer::SIZE_IN_BYTES (len=27)."},
        {"other version", 0, 2, IoErrorKind::InvalidData, "actual doc store version: 2, expected: 1"},
        {"version zero", 0, 0, IoErrorKind::InvalidData, "actual doc store version: 0, expected: 1"},
        {"compressor 2", 12, 2, IoErrorKind::InvalidData, "unknown compressor id 2"},
        {"compressor 255", 12, 255, IoErrorKind::InvalidData, "unknown compressor id 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = store;
        if (c.byte == SIZE_MAX) {
            // One byte less than a footer, which has to be refused before its fields are read.
            bytes.assign(store.end() - 27, store.end());
        } else {
            // The three body bytes come first, so footer byte 12 is at index 15.
            bytes[3 + c.byte] = c.value;
        }
        const auto r = doc_store_footer_extract(FileSlice::from_vector(bytes));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().message(), c.text);
    }
}

TEST(DocStoreFooter, ReservedBytesAreNotLookedAt) {
    std::vector<std::uint8_t> bytes;
    doc_store_footer_serialize({5, DocStoreCompressor::Lz4}, bytes);
    // Byte 20 lies in the reserved range 13 to 27; a value there must neither fail the read nor
    // change the offset.
    bytes[20] = 0x7F;
    const auto r = doc_store_footer_extract(FileSlice::from_vector(bytes));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first.offset, 5u);
}

}  // namespace
}  // namespace fendra
