// Cutting one document out of a decompressed block, on honest and damaged blocks.
#include "fendra/src/store/document_block.hpp"

#include <gtest/gtest.h>

#include "fendra-common/src/try.hpp"

namespace fendra::store {
namespace {

// Documents of 5, 0 and 7 bytes: offsets 0, 5, 5 and the count 3, 28 bytes in all.
SharedBytes three_docs() {
    std::vector<std::uint8_t> b = {'a', 'b', 'c', 'd', 'e', '1', '2', '3', '4', '5', '6', '7'};
    // The count goes last, where a reader finds it from the block's length alone: it sits at 28 -
    // 4 = 24, and the three offsets before it start at 24 - 12 = 12.
    for (std::uint32_t v : {0u, 5u, 5u, 3u}) append_u32_le(b, v);
    return SharedBytes::from_vector(std::move(b));
}

TEST(DocumentBlock, RangesOfEachPosition) {
    const SharedBytes block = three_docs();
    ASSERT_EQ(block.len(), 28u);
    EXPECT_EQ(MUST(store_block_num_docs(block)), 3u);
    EXPECT_EQ(MUST(store_block_document_range(block, 0)), (DocByteRange{0, 5}));
    // Two equal offsets are an empty document, not damage.
    EXPECT_EQ(MUST(store_block_document_range(block, 1)), (DocByteRange{5, 5}));
    EXPECT_EQ(MUST(store_block_document_range(block, 2)), (DocByteRange{5, 12})) << "the last ends at the table";

    // Position 3 equals the count and is reported as running out of data, while 4 is reported as
    // the wrong block, so the two errors have to stay apart.
    const auto at_count = store_block_document_range(block, 3);
    ASSERT_FALSE(at_count);
    EXPECT_EQ(at_count.error().kind(), FendraError::Kind::IoError);
    EXPECT_EQ(at_count.error().io_error()->message(), "failed to fill whole buffer");
    EXPECT_EQ(at_count.error().io_error()->kind(), IoErrorKind::UnexpectedEof);

    const auto past = store_block_document_range(block, 4);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().display(), "Internal error: 'Attempted to read doc from wrong block'");
}

TEST(DocumentBlock, DamagedBlocksAreErrorsNotReads) {
    // The last word is the count and those before it are offsets; doc_bytes is the room the
    // offsets may point into.
    auto with = [](std::vector<std::uint32_t> words, std::size_t doc_bytes) {
        std::vector<std::uint8_t> b(doc_bytes, 'x');
        for (std::uint32_t v : words) append_u32_le(b, v);
        return SharedBytes::from_vector(std::move(b));
    };
    struct Case {
        const char* name;
        SharedBytes block;
        std::uint32_t position;
    };
    // A count of 1000 would need 4004 bytes of table in an 11-byte block. Four times 0xFFFFFFFF
    // does not fit in 32 bits, so a size worked out at that width would wrap. The offsets 9 and 60
    // lie beyond 4 document bytes, and 3 followed by 1 would give a range that ends before it
    // starts.
    const Case cases[] = {
        {"shorter than a count", SharedBytes::copy_of(std::string_view("\x01\x00", 2)), 0},
        {"count larger than the table", with({0, 1000}, 3), 0},
        {"count near 2^32", with({0, 0xFFFFFFFFu}, 3), 0},
        {"offset past the documents", with({0, 9, 2}, 4), 0},
        {"offsets decrease", with({3, 1, 2}, 4), 0},
        {"last document starts past the table", with({0, 60, 2}, 4), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = store_block_document_range(c.block, c.position);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), FendraError::Kind::IoError);
        EXPECT_EQ(r.error().io_error()->kind(), IoErrorKind::InvalidData);
    }
}

}  // namespace
}  // namespace fendra::store
