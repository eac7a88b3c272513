#include "fendra/src/positions/position_serializer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "fendra-bitpacker/src/block_codec.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/directory/ram_directory.hpp"

namespace fendra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes one term's positions take, written through a fresh serializer.
Bytes positions_bytes(const std::vector<std::vector<std::uint32_t>>& docs) {
    directory::RamDirectory dir;
    directory::ByteCountingWriter out(MUST(dir.open_write("p")));
    PositionSerializer serializer(out);
    for (const auto& deltas : docs) serializer.write_positions_delta(deltas);
    EXPECT_TRUE(serializer.close_term().has_value());
    const std::uint64_t len = serializer.written_bytes();
    EXPECT_TRUE(serializer.close().has_value());
    EXPECT_TRUE(out.terminate().has_value());
    Bytes all = MUST(dir.atomic_read("p"));
    EXPECT_EQ(all.size(), len);
    return all;
}

TEST(PositionSerializer, FewPositionsAreATailOfVInts) {
    EXPECT_EQ(positions_bytes({{2, 5}, {300}}), (Bytes{0x80, 0x82, 0x85, 0x2C, 0x82}));
    // A term opened without positions still writes its block count.
    EXPECT_EQ(positions_bytes({}), Bytes{0x80});
}

TEST(PositionSerializer, FullBlocksCutAcrossDocumentsAndPutWidthsFirst) {
    // 300 values over three documents: two full blocks, a tail of 44.
    std::vector<std::vector<std::uint32_t>> docs(3, std::vector<std::uint32_t>(100));
    for (auto& d : docs)
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = i % 2 == 0 ? 3 : 0;  // width 2 in every block
    const Bytes bytes = positions_bytes(docs);
    ASSERT_EQ(bytes.size(), 1 + 2 + 2 * 16 * 2 + 44);
    EXPECT_EQ(bytes[0], 0x82);  // two blocks
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 2);
    std::vector<std::uint32_t> block(128);
    ASSERT_TRUE(bitpacker::block_decompress(std::span(bytes).subspan(3), 2, bitpacker::BlockOut(block.data(), 128)));
    for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(block[i], i % 2 == 0 ? 3u : 0u);
    // The tail goes on where the second block stopped: value 256 is docs[2][56].
    EXPECT_EQ(bytes[3 + 64], 0x83);
    EXPECT_EQ(bytes[3 + 64 + 1], 0x80);
}

// The same terms written with their widths announced first (the blocks then go out as they fill) and held to
// their ends: the same bytes, term after term in one section.
TEST(PositionSerializer, BlocksWrittenAsTheyFillGiveTheHeldBytes) {
    std::mt19937 rng(103);
    std::vector<std::vector<std::vector<std::uint32_t>>> terms;
    for (const std::size_t values : {0u, 3u, 127u, 128u, 300u, 5000u, 40000u}) {
        std::vector<std::vector<std::uint32_t>> docs;
        for (std::size_t left = values; left > 0;) {
            std::vector<std::uint32_t> deltas(std::min<std::size_t>(left, 1 + rng() % 300));
            const unsigned bits = rng() % 21;
            for (std::uint32_t& d : deltas) d = bits == 0 ? 0 : static_cast<std::uint32_t>(rng()) >> (32 - bits);
            left -= deltas.size();
            docs.push_back(std::move(deltas));
        }
        terms.push_back(std::move(docs));
    }
    const auto section = [&](bool announce) {
        directory::RamDirectory dir;
        directory::ByteCountingWriter out(MUST(dir.open_write("p")));
        PositionSerializer serializer(out);
        for (std::size_t t = 0; t < terms.size(); ++t) {
            if (announce && t % 2 == 0) {
                PositionBlockWidths widths;
                for (const auto& deltas : terms[t]) widths.add(deltas);
                MUST(serializer.open_term_with_widths(widths.widths()));
            }
            for (const auto& deltas : terms[t]) serializer.write_positions_delta(deltas);
            MUST(serializer.close_term());
        }
        MUST(serializer.close());
        MUST(out.terminate());
        return MUST(dir.atomic_read("p"));
    };
    EXPECT_EQ(section(true), section(false));
}

TEST(PositionSerializerDeathTest, BlocksOfOtherWidthsThanAnnouncedStop) {
    directory::RamDirectory dir;
    directory::ByteCountingWriter out(MUST(dir.open_write("p")));
    PositionSerializer serializer(out);
    const std::vector<std::uint8_t> widths{3};
    MUST(serializer.open_term_with_widths(widths));
    EXPECT_DEATH(serializer.write_positions_delta(std::vector<std::uint32_t>(128, 100)), "width announced");
}

TEST(PositionSerializer, ExactlyOneBlockOfZerosIsWidthZeroWithNoPackedBytes) {
    EXPECT_EQ(positions_bytes({std::vector<std::uint32_t>(128, 0)}), (Bytes{0x81, 0x00}));
}

}  // namespace
}  // namespace fendra
