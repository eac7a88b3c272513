// The layered skip index of the document store: checkpoint blocks, the builder's layers, opening, seeking and the
// layer-0 walk, on honest and on damaged bytes.
#include "fendra/src/store/index/skip_index.hpp"

#include <gtest/gtest.h>

#include <random>

#include "fendra-common/src/try.hpp"
#include "fendra/src/store/index/skip_index_builder.hpp"
#include "fendra/tests/hex.hpp"

namespace fendra::store {
namespace {

using fendra::testing::unhex;

// Checkpoints of consecutive blocks with the given document counts and block byte sizes.
std::vector<Checkpoint> blocks(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& sizes) {
    // Each checkpoint starts where the one before ended, in documents and in bytes, as push and
    // insert demand. The sizes {3, 100}, {2, 50} give docs 0..3 and 3..5 at bytes 0..100 and
    // 100..150.
    std::vector<Checkpoint> out;
    std::uint32_t doc = 0;
    std::uint64_t byte = 0;
    for (auto [docs, bytes] : sizes) {
        out.push_back({{doc, doc + docs}, {byte, byte + bytes}});
        doc += docs;
        byte += bytes;
    }
    return out;
}

// The 1 + keeps every block at one document and one byte at least; the seek test relies on it when
// it takes end - 1 as a block's last document.
std::vector<Checkpoint> random_blocks(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::pair<std::uint32_t, std::uint64_t>> sizes;
    for (std::size_t i = 0; i < n; ++i) sizes.emplace_back(1 + rng() % 40, 1 + rng() % 20000);
    return blocks(sizes);
}

// Runs the whole path from insert through serialize to open. Serialising uses up the builder,
// hence the std::move.
SkipIndex build(const std::vector<Checkpoint>& checkpoints) {
    SkipIndexBuilder builder;
    for (const Checkpoint& c : checkpoints) builder.insert(c);
    return MUST(SkipIndex::open(SharedBytes::from_vector(std::move(builder).serialize())));
}

// Drains the cursor up to its first empty result. Damage ends a walk in the same way as the end of
// the layer, so callers compare the checkpoints they get.
std::vector<Checkpoint> walk(LayerCursor cursor) {
    std::vector<Checkpoint> out;
    while (auto c = cursor.next()) out.push_back(*c);
    return out;
}

std::vector<Checkpoint> walk(CheckpointIterator it) {
    std::vector<Checkpoint> out;
    while (auto c = it.next()) out.push_back(*c);
    return out;
}

TEST(CheckpointBlock, GoldenBytesAndRoundTrip) {
    CheckpointBlock block;
    for (const Checkpoint& c : blocks({{3, 100}, {2, 50}})) block.push(c);
    std::vector<std::uint8_t> out;
    // Numbers are written seven bits at a time, low bits first, with the high bit set on the last
    // byte: 100 is 0x64 and becomes E4.
    block.serialize(out);
    // n=2, doc start 0, byte start 0, then (3 docs, 100 bytes), (2 docs, 50 bytes).
    EXPECT_EQ(out, unhex("82 80 80 83 E4 82 B2"));

    CheckpointBlock empty;
    std::vector<std::uint8_t> none;
    empty.serialize(none);
    // An empty block is its count alone, with no start positions after it.
    EXPECT_EQ(none, unhex("80"));

    CheckpointBlock back;
    ByteCursor cursor = out;
    ASSERT_TRUE(back.deserialize(cursor));
    // Reading has to use up exactly the block's bytes, since in a layer the next block follows
    // directly.
    EXPECT_TRUE(cursor.empty());
    EXPECT_EQ(back.checkpoints(), block.checkpoints());

    // Starts far from 0 and spans near the 32-bit limits.
    CheckpointBlock far;
    // The span is 4,294,967,280 bytes, just below 2^32, while the byte start of 2^40 needs more
    // than 32 bits. Reading into the block used above also shows that its old checkpoints are
    // replaced.
    far.push({{4'000'000'000u, 4'000'000'010u}, {1ULL << 40, (1ULL << 40) + 0xFFFF'FFF0u}});
    out.clear();
    far.serialize(out);
    cursor = out;
    ASSERT_TRUE(back.deserialize(cursor));
    EXPECT_EQ(back.checkpoints(), far.checkpoints());
}

TEST(CheckpointBlock, DamagedBytesAreErrors) {
    struct Case {
        const char* name;
        const char* bytes;
        IoErrorKind kind;
        const char* text;
    };
    // A number whose bytes all lack the high bit never ends, which is how the cut cases fail. The
    // bytes 7F 7F 7F 7F 8F are 2^32 - 1: as a count they promise far more checkpoints than follow,
    // and as a document start they overflow with the first checkpoint's one document.
    const Case cases[] = {
        {"empty", "", IoErrorKind::UnexpectedEof, ""},
        {"count without terminator", "01 02 03 04 05 06", IoErrorKind::InvalidData, "Corrupted data. Invalid VInt 32"},
        {"doc start cut", "81", IoErrorKind::InvalidData, "Corrupted data. Invalid VInt 32"},
        {"byte start cut", "81 80 01", IoErrorKind::InvalidData, "Reach end of buffer while reading VInt"},
        {"second checkpoint cut", "82 80 80 81 81", IoErrorKind::InvalidData, "Corrupted data. Invalid VInt 32"},
        {"huge count, few bytes", "7F 7F 7F 7F 8F 80 80 81 81", IoErrorKind::InvalidData,
         "Corrupted data. Invalid VInt 32"},
        {"doc ids overflow", "82 7F 7F 7F 7F 8F 80 81 81 81 81", IoErrorKind::InvalidData,
         "doc store skip index: checkpoint ranges overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = unhex(c.bytes);
        ByteCursor cursor = bytes;
        CheckpointBlock block;
        const auto r = block.deserialize(cursor);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().message(), c.text);
    }
}

TEST(CheckpointBlockDeath, OutOfOrderCheckpointIsAFault) {
    CheckpointBlock block;
    block.push({{0, 2}, {0, 10}});
    // The bytes meet here but document 2 is skipped; the builder case below has the documents meet
    // and skips byte 10. Both ranges must join up.
    EXPECT_DEATH(block.push({{3, 4}, {10, 20}}), "assertion failed: checkpoint.follows\\(prev_checkpoint\\)");
    SkipIndexBuilder builder;
    builder.insert({{0, 2}, {0, 10}});
    EXPECT_DEATH(builder.insert({{2, 4}, {11, 20}}), "assertion failed: checkpoint.follows\\(prev_checkpoint\\)");
}

TEST(SkipIndexBuilder, GoldenBytes) {
    SkipIndexBuilder empty;
    // No layers: the table is a count of zero and nothing follows.
    EXPECT_EQ(std::move(empty).serialize(), unhex("80"));

    SkipIndexBuilder one;
    one.insert({{0, 10}, {0, 500}});
    // One layer of 6 bytes: the block n=1, doc 0, byte 0, 10 docs, 500 bytes (74 83).
    EXPECT_EQ(std::move(one).serialize(), unhex("81 86 81 80 80 8A 74 83"));
}

TEST(SkipIndexBuilder, LayersGrowEveryEightBlocks) {
    struct Case {
        std::size_t blocks;
        std::size_t layers_before_close;
        std::vector<std::size_t> checkpoints_per_layer;  // stored order: top layer first
    };
    // Every eighth checkpoint closes a block and puts one checkpoint in the layer above. At close,
    // short blocks are passed up as well: 63 blocks make 7 full groups and a short one, so layer 1
    // ends with 8. With 65, layer 1 has 8 from full groups and a ninth at close, and that short
    // block in turn gives the top layer its second.
    const Case cases[] = {
        {1, 1, {1}},
        {7, 1, {7}},
        {8, 2, {1, 8}},   // layer 1's checkpoint covers layer 0's only block
        {9, 2, {2, 9}},   // the short block of layer 0 gets a second layer-1 checkpoint at close
        {63, 2, {8, 63}},
        {64, 3, {1, 8, 64}},  // the 64th insert makes the third layer
        {65, 3, {2, 9, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        const auto checkpoints = random_blocks(c.blocks, c.blocks);
        SkipIndexBuilder builder;
        for (const Checkpoint& cp : checkpoints) builder.insert(cp);
        // Has to be asked before serialize, which uses up the builder and also passes up the short
        // blocks.
        EXPECT_EQ(builder.num_layers(), c.layers_before_close);
        const SkipIndex index = MUST(SkipIndex::open(SharedBytes::from_vector(std::move(builder).serialize())));
        ASSERT_EQ(index.num_layers(), c.checkpoints_per_layer.size());
        for (std::size_t l = 0; l < index.num_layers(); ++l) {
            SCOPED_TRACE(l);
            const auto layer = walk(LayerCursor(index.layers()[l].as_span()));
            EXPECT_EQ(layer.size(), c.checkpoints_per_layer[l]);
            // Every layer covers all the documents, without gaps.
            ASSERT_FALSE(layer.empty());
            EXPECT_EQ(layer.front().doc_range.start, 0u);
            EXPECT_EQ(layer.back().doc_range.end, checkpoints.back().doc_range.end);
            if (l + 1 < index.num_layers()) {
                // Byte ranges in an upper layer are positions in the layer below, not in the
                // store, so the last one must end at that layer's length.
                EXPECT_EQ(layer.back().byte_range.end, index.layers()[l + 1].len()) << "covers the layer below";
            }
        }
        EXPECT_EQ(walk(index.checkpoints()), checkpoints) << "serialising and reopening keeps layer 0";
    }
}

TEST(SkipIndexBuilder, EightBlocksGiveOneUpperCheckpointOverTheFirstBlock) {
    const auto checkpoints = random_blocks(8, 3);
    const SkipIndex index = build(checkpoints);
    ASSERT_EQ(index.num_layers(), 2u);
    const auto top = walk(LayerCursor(index.layers()[0].as_span()));
    ASSERT_EQ(top.size(), 1u);
    // One checkpoint spans all the documents, and its bytes run over the whole of layer 0.
    EXPECT_EQ(top[0], (Checkpoint{{0, checkpoints.back().doc_range.end}, {0, index.layers()[1].len()}}));
}

TEST(SkipIndex, SeekFindsTheBlockHoldingEveryDocument) {
    // The sizes sit around the steps where a layer is added; 600 blocks give four layers of 2, 10,
    // 75 and 600 checkpoints.
    for (const std::size_t n : {1u, 2u, 8u, 9u, 64u, 65u, 600u}) {
        SCOPED_TRACE(n);
        const auto checkpoints = random_blocks(n, n + 11);
        const SkipIndex index = build(checkpoints);
        for (const Checkpoint& c : checkpoints) {
            // The first and last document of a block are where a wrong comparison would pick a
            // neighbour.
            for (std::uint32_t doc : {c.doc_range.start, c.doc_range.end - 1}) {
                const auto found = index.seek(doc);
                ASSERT_TRUE(found) << doc;
                EXPECT_EQ(*found, c) << doc;
            }
        }
        EXPECT_FALSE(index.seek(checkpoints.back().doc_range.end)) << "the end is exclusive";
        EXPECT_FALSE(index.seek(UINT32_MAX));
    }
}

TEST(SkipIndex, SeekOfABlockEndReturnsTheNextBlock) {
    const auto checkpoints = blocks({{100, 900}, {50, 500}});
    const SkipIndex index = build(checkpoints);
    EXPECT_EQ(index.seek(99), checkpoints[0]);
    // Document 100 is the exclusive end of the first block and so belongs to the second; 150 is
    // past both.
    EXPECT_EQ(index.seek(100), checkpoints[1]);
    EXPECT_EQ(index.seek(149), checkpoints[1]);
    EXPECT_FALSE(index.seek(150));
}

TEST(SkipIndex, EmptyIndexSeeksToAPlaceholderAndIteratesNothing) {
    const SkipIndex index = MUST(SkipIndex::open(SharedBytes::copy_of(unhex("80"))));
    EXPECT_EQ(index.num_layers(), 0u);
    // With no layers there is nothing to search, and the seek answers with docs 0..1 at bytes 0..0
    // whatever the store holds. An index with one empty layer finds nothing instead.
    EXPECT_EQ(index.seek(0), (Checkpoint{{0, 1}, {0, 0}}));
    EXPECT_TRUE(walk(index.checkpoints()).empty());
    // A last layer of zero bytes iterates nothing either.
    const SkipIndex zero = MUST(SkipIndex::open(SharedBytes::copy_of(unhex("81 80"))));
    EXPECT_EQ(zero.num_layers(), 1u);
    EXPECT_TRUE(walk(zero.checkpoints()).empty());
    EXPECT_FALSE(zero.seek(0));
}

TEST(SkipIndex, LowerLayerIsReadFromTheOffsetTheUpperLayerNames) {
    // Layer 0 holds two blocks that both claim docs 0..100 (only a damaged file does that): the top layer points at
    // the second, at byte 6, and the seek must land there rather than on the first block of the layer.
    std::vector<std::uint8_t> layer0;
    CheckpointBlock a, b, top;
    a.push({{0, 100}, {0, 10}});
    b.push({{0, 100}, {10, 30}});
    a.serialize(layer0);
    // Taken between the two serialize calls, so it is the start of the second block. The first is
    // 81 80 80 E4 8A, which makes it 5.
    const std::uint64_t second = layer0.size();
    b.serialize(layer0);
    top.push({{0, 100}, {second, layer0.size()}});
    std::vector<std::uint8_t> top_bytes;
    top.serialize(top_bytes);
    // The table is the number of layers, then where each one ends, counted from the first layer's
    // start. The second entry is therefore the sum of both sizes, and the layers follow from the
    // top down.
    std::vector<std::uint8_t> bytes = {0x82};
    vint_serialize_into_vec(top_bytes.size(), bytes);
    vint_serialize_into_vec(top_bytes.size() + layer0.size(), bytes);
    bytes.insert(bytes.end(), top_bytes.begin(), top_bytes.end());
    bytes.insert(bytes.end(), layer0.begin(), layer0.end());
    const SkipIndex index = MUST(SkipIndex::open(SharedBytes::from_vector(bytes)));
    EXPECT_EQ(index.seek(5), (Checkpoint{{0, 100}, {10, 30}}));
}

TEST(SkipIndex, DamagedTablesFailToOpen) {
    struct Case {
        const char* name;
        const char* bytes;
    };
    // The first FF already has its high bit set, so it reads as a count of 127 with six bytes
    // left. The last two cases have ends of 3 then 2, and an end of 4 with only three bytes of
    // layers.
    const Case cases[] = {
        {"nothing", ""},
        {"count cut", "01"},
        {"offsets cut", "82 85"},
        {"count above the bytes", "FF FF FF FF 8F 81 82"},
        {"offsets decrease", "82 83 82 01 02 03"},
        {"offset past the layers", "81 84 01 02 03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = SkipIndex::open(SharedBytes::copy_of(unhex(c.bytes)));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData);
    }
}

TEST(SkipIndex, SeekInDamagedLayersFindsNothing) {
    // One layer whose only block is cut inside its byte start.
    const SkipIndex cut = MUST(SkipIndex::open(SharedBytes::copy_of(unhex("81 83 81 80 01"))));
    EXPECT_FALSE(cut.seek(0));
    EXPECT_TRUE(walk(cut.checkpoints()).empty());
    // An upper checkpoint whose byte start lies past the layer below.
    CheckpointBlock top;
    // Document 3 is inside 0..10, so the top layer matches and sends the seek to byte 500 of a
    // layer that is one byte long.
    top.push({{0, 10}, {500, 600}});
    std::vector<std::uint8_t> top_bytes;
    top.serialize(top_bytes);
    std::vector<std::uint8_t> bytes = {0x82};
    vint_serialize_into_vec(top_bytes.size(), bytes);
    vint_serialize_into_vec(top_bytes.size() + 1, bytes);
    bytes.insert(bytes.end(), top_bytes.begin(), top_bytes.end());
    // The whole lower layer: a single block without checkpoints.
    bytes.push_back(0x80);
    const SkipIndex past = MUST(SkipIndex::open(SharedBytes::from_vector(bytes)));
    EXPECT_FALSE(past.seek(3));
}

TEST(LayerCursor, WalksBlocksOneAtATimeAndEndsQuietly) {
    std::vector<std::uint8_t> layer;
    const auto checkpoints = blocks({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
    CheckpointBlock block;
    std::size_t i = 0;
    for (const std::size_t size : {2u, 3u, 1u}) {
        for (std::size_t k = 0; k < size; ++k) block.push(checkpoints[i++]);
        block.serialize(layer);
        // The block keeps its checkpoints after serialising; without this the next one would
        // repeat them.
        block.clear();
        if (size == 3) layer.push_back(0x80);  // a block of no checkpoints between two others is passed over
    }
    EXPECT_EQ(walk(LayerCursor(layer)), checkpoints) << "the three blocks' checkpoints, in order";

    // The final block cut inside its byte start: the complete blocks, then the end, and the end stays.
    std::vector<std::uint8_t> cut = layer;
    // The five bytes are 81 8F 8F 86 86. The replacement keeps the count and the document start,
    // then gives a byte start that never ends.
    cut.resize(cut.size() - 5);  // the last block: n, doc 15, byte 15, 6 docs, 6 bytes
    cut.insert(cut.end(), {0x81, 0x8F, 0x01});
    LayerCursor cursor(cut);
    std::size_t n = 0;
    while (cursor.next()) ++n;
    // The blocks of 2 and 3 checkpoints come out whole, and the cut one adds nothing.
    EXPECT_EQ(n, 5u);
    // Asking again after the end must not restart the walk or read on into the damaged bytes.
    EXPECT_FALSE(cursor.next());
    EXPECT_FALSE(cursor.next());
}

}  // namespace
}  // namespace fendra::store
