/*
 * Feeds hand-built block regions to BlockReader and checks how each read ends: with content, with
 * a quiet end of region, or with an error whose kind tells a region cut short from a damaged zstd
 * frame. block_of wraps a payload in a block header, and the frame builders supply zstd payloads
 * whose headers may be untrue. Most cases go through read_one, which returns the first block's
 * content; tests that need later blocks or record reads drive a reader themselves.
 */
#include "fendra-sstable/src/block_reader.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <string>

#include "fendra-common/src/try.hpp"
#include "fendra-sstable/src/block.hpp"

namespace fendra::sstable {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes block_of(std::uint8_t compression, const Bytes& payload) {
    Bytes out;
    // The stored length counts the compression byte as well as the payload, so a payload of 2
    // bytes is stored as 3.
    append_u32_le(out, static_cast<std::uint32_t>(payload.size() + 1));
    out.push_back(compression);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Frames built by hand so that their header can state any content size.
constexpr std::uint8_t kMagic[] = {0x28, 0xB5, 0x2F, 0xFD};

// One raw block holding `content`, with an 8-byte content size field stating `stated`.
Bytes frame_stating(std::uint64_t stated, const Bytes& content) {
    Bytes f(std::begin(kMagic), std::end(kMagic));
    f.push_back(0xE0);  // 8-byte content size, single segment, no checksum, no dictionary
    append_u64_le(f, stated);
    // A zstd block header is 24 bits, little endian: last flag in bit 0, type in bits 1 and 2,
    // size above. Ten raw bytes give 10 << 3 | 1 = 0x51, then two zero bytes.
    const std::uint32_t block_header = static_cast<std::uint32_t>(content.size()) << 3 | 1;  // raw, last
    for (int i = 0; i < 3; ++i) f.push_back(static_cast<std::uint8_t>(block_header >> (8 * i)));
    f.insert(f.end(), content.begin(), content.end());
    return f;
}

// `blocks` run-length blocks of 128 KiB each, with no content size (a 128 KiB window).
Bytes frame_without_size(int blocks) {
    Bytes f(std::begin(kMagic), std::end(kMagic));
    f.push_back(0x00);
    f.push_back(0x38);  // window 2^17
    for (int b = 0; b < blocks; ++b) {
        // Type 1 is run-length: the size field is the decoded length, and the single byte pushed
        // after the header is repeated that often. Only the final block carries the last flag.
        const std::uint32_t header = (128u * 1024u) << 3 | 1u << 1 | (b + 1 == blocks ? 1u : 0u);
        for (int i = 0; i < 3; ++i) f.push_back(static_cast<std::uint8_t>(header >> (8 * i)));
        f.push_back('r');
    }
    return f;
}

Bytes compress(const Bytes& content) {
    // compressBound is the worst-case size, so the output always fits; the resize then drops the
    // unused end.
    Bytes out(ZSTD_compressBound(content.size()));
    const std::size_t n = ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3);
    out.resize(n);
    return out;
}

IoResult<Bytes> read_one(const Bytes& region) {
    BlockReader reader(SharedBytes::copy_of(region));
    // A region that ends at once becomes an error here, so a caller expecting content cannot
    // mistake it for an empty block.
    if (!TRY(reader.read_block())) return std::unexpected(IoError::other("no block"));
    return Bytes(reader.buffer().begin(), reader.buffer().end());
}

TEST(BlockReading, EndsAtEndMarkerEmptyBlockOrEndOfRegion) {
    // A length of 1 covers only the compression byte, which makes an empty block; it ends the
    // region even with that byte absent. Bytes after an end marker are ignored.
    const Bytes cases[] = {{}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0, 0xAA, 0xBB}};
    for (const auto& region : cases) {
        SCOPED_TRACE(region.size());
        BlockReader reader(SharedBytes::copy_of(region));
        EXPECT_FALSE(MUST(reader.read_block()));
        EXPECT_TRUE(reader.buffer().empty());
    }
}

TEST(BlockReading, CutHeadersAndPayloadsAreErrors) {
    struct Case {
        const char* name;
        Bytes region;
        std::string message;
    };
    // The first block is whole, so the failure appears only on the second read, where two bytes
    // are too few for a length field.
    Bytes two_stray = block_of(0, {0x10, 0x61});
    two_stray.insert(two_stray.end(), {0x07, 0x00});
    const Case cases[] = {
        {"one byte", {0x05}, "failed to read block_len"},
        {"three bytes", {0x05, 0, 0}, "failed to read block_len"},
        {"two stray bytes after a block", two_stray, "failed to read block_len"},
        {"length without compression byte", {0x03, 0, 0, 0}, "failed to read block content"},
        {"payload one byte short", {0x03, 0, 0, 0, 0, 0x10}, "failed to read block content"},
        {"length near 4 GiB", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01}, "failed to read block content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockReader reader(SharedBytes::copy_of(c.region));
        // Reads past any good blocks until the reader reports an error or the end; reaching the
        // end fails the assertion below.
        IoResult<bool> r = reader.read_block();
        while (r && *r) r = reader.read_block();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), IoErrorKind::UnexpectedEof);
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(BlockReading, EveryCutOfACompressedBlockIsAnError) {
    Bytes content;
    for (int i = 0; i < 3000; ++i) content.push_back(static_cast<std::uint8_t>(i % 17 + (i / 500)));
    const Bytes frame = compress(content);
    // The uncut frame must decode first, otherwise the failures below would prove nothing about
    // the cuts.
    ASSERT_EQ(MUST(read_one(block_of(kZstdCompressed, frame))), content);
    // At cut 0 the first check builds an empty block, which the reader takes as the end of the
    // region; read_one turns that into the expected error.
    for (std::size_t cut = 0; cut < frame.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The length field agrees with the shortened frame, so only zstd can notice.
        EXPECT_FALSE(read_one(block_of(kZstdCompressed, Bytes(frame.begin(), frame.begin() + cut))).has_value());
        // The length field still states the whole frame: the region is short.
        Bytes region = block_of(kZstdCompressed, frame);
        region.resize(kBlockHeaderLen + cut);
        EXPECT_FALSE(read_one(region).has_value());
    }
}

TEST(BlockReading, ForgedFramesAreRefusedWithoutLargeAllocations) {
    const Bytes ten{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    Bytes garbage_after_magic(std::begin(kMagic), std::end(kMagic));
    // 0x20 announces a single segment with a one-byte content size, here 255. The next three 0xFF
    // bytes form a block header whose type, 3, is reserved in zstd.
    garbage_after_magic.insert(garbage_after_magic.end(), {0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes trailing = frame_stating(10, ten);
    // The frame itself is complete and states its size correctly; only the extra byte, which
    // block_of includes in the block length, makes the payload wrong.
    trailing.push_back(0x00);
    struct Case {
        const char* name;
        Bytes frame;
    };
    // Nine run-length blocks decode to 9 * 128 KiB = 1,179,648 bytes, one block more than the 1
    // MiB allowed when no size is stated.
    const Case cases[] = {
        {"content size of 1 TiB", frame_stating(std::uint64_t{1} << 40, ten)},
        {"content size of 4 GiB", frame_stating(0xFFFF'FFFFu, ten)},
        {"content size above the content", frame_stating(1000, ten)},
        {"content size below the content", frame_stating(5, ten)},
        {"content size zero", frame_stating(0, ten)},
        {"no size, more than 1 MiB", frame_without_size(9)},
        {"not a frame", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
        {"damaged block header", garbage_after_magic},
        {"stray byte after the frame", trailing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_one(block_of(kZstdCompressed, c.frame));
        ASSERT_FALSE(r.has_value());
        // The kind matters: these blocks are all present in full, so an UnexpectedEof would mean
        // the block length was misread rather than the frame refused.
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData) << r.error().message();
    }
}

TEST(BlockReading, HonestHandMadeFramesDecode) {
    const Bytes ten{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // Same builder as the refused frames but with a true size, which shows that those fail for
    // what they state and not for how they are built.
    EXPECT_EQ(MUST(read_one(block_of(kZstdCompressed, frame_stating(10, ten)))), ten);
    // Exactly 1 MiB without a stated size is still accepted.
    const Bytes big = MUST(read_one(block_of(kZstdCompressed, frame_without_size(8))));
    EXPECT_EQ(big.size(), BlockReader::kUnknownSizeLimit);
    EXPECT_EQ(big.front(), 'r');
    EXPECT_EQ(big.back(), 'r');
}

TEST(BlockReading, KeyRecordReadsStayInsideTheBlock) {
    // The block's only content byte has the LEB128 continuation bit set, and no byte follows it.
    BlockReader reader(SharedBytes::copy_of(block_of(0, {0x80})));
    ASSERT_TRUE(MUST(reader.read_block()));
    EXPECT_FALSE(reader.read_vint().has_value());  // a LEB128 cut by the block end
    EXPECT_FALSE(reader.read_bytes(2).has_value());
    // Adding this count to a read position would wrap around, so a bounds check has to compare it
    // with the bytes left.
    EXPECT_FALSE(reader.read_bytes(UINT64_MAX).has_value());
}

}  // namespace
}  // namespace fendra::sstable
