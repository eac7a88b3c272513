/*
 * Pins the byte layout of the footer that closes a document store, then reads it back from behind
 * a body. Serializing appends to the buffer, and reading finds the footer from the end, so the
 * body's length follows from the total size. Damaged input must give an exact error message.
 */
#include "fendra/src/index/doc_store_footer.hpp"

#include <gtest/gtest.h>

namespace fendra {
namespace {

TEST(DocStoreFooter, GoldenBytes) {
    std::vector<std::uint8_t> out = {0xAA};  // the store's body before it stays untouched
    doc_store_footer_serialize({1000, DocStoreCompressor::Lz4}, out);
    // After the body byte come a four-byte version, the offset in eight bytes, low byte first
    // (1000 is 0x03E8, so E8 03), and the compressor id at footer byte 12. Zeros fill it to 28
    // bytes.
    const std::vector<std::uint8_t> expected = {0xAA, 0x01, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0x01,
                                                0,    0,    0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0,    0};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(kDocStoreFooterSize, 28u);

    std::vector<std::uint8_t> none;
    doc_store_footer_serialize({0, DocStoreCompressor::None}, none);
    ASSERT_EQ(none.size(), 28u);
    EXPECT_EQ(none[12], 0);
}

TEST(DocStoreFooter, ReadsBackAndRefusesDamage) {
    std::vector<std::uint8_t> store = {1, 2, 3};
    doc_store_footer_serialize({0x0102030405060708ULL, DocStoreCompressor::None}, store);
    const auto read = doc_store_footer_read(store);
    ASSERT_TRUE(read);
    // 31 bytes in total less the 28 of the footer.
    EXPECT_EQ(read->body_len, 3u);
    EXPECT_EQ(read->footer, (DocStoreFooter{0x0102030405060708ULL, DocStoreCompressor::None}));

    struct Case {
        const char* name;
        std::size_t byte;  // offset inside the footer to damage, or SIZE_MAX to cut the input
        std::uint8_t value;
        const char* text;
    };
    const Case cases[] = {
        {"too short", SIZE_MAX, 0, "failed to fill whole buffer"},
        {"other version", 0, 2, "doc store: unsupported version 2"},
        {"unknown compressor", 12, 7, "doc store: unknown compressor id 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = store;
        if (c.byte == SIZE_MAX) {
            // One byte less than a footer.
            bytes.assign(store.end() - 27, store.end());
        } else {
            // Skips the three body bytes, so the case offsets count from the footer's start.
            bytes[3 + c.byte] = c.value;
        }
        const auto r = doc_store_footer_read(bytes);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.text);
    }
}

}  // namespace
}  // namespace fendra
