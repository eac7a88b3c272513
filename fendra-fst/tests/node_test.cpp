// The transducer image: exact bytes for small key sets, node kinds and widths, and opening checks.
#include "fendra-fst/src/raw/node.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "fendra-fst/tests/test_util.hpp"

namespace fendra::fst {
namespace {

using testing::Bytes;
using testing::Entries;
using testing::image_of;

// Sixteen bytes precede the nodes: the version, 2, as a little-endian u64, then eight zero bytes.
// The first node byte therefore has address 16, from which the root addresses in the cases are
// worked out.
Bytes header() { return {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
// Lowest byte first, whatever the host's byte order, so the expected images do not depend on the
// machine.
void put_u64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Joins header, nodes, key count and root address. With no node bytes this gives 32 bytes, the
// shortest image used here. The caller works out `root` by hand: it is the address of the root's
// state byte, the last byte of that node, so three node bytes at 16, 17 and 18 give root 18.
Bytes image(const Bytes& nodes, std::uint64_t count, std::uint64_t root) {
    Bytes b = header();
    // Appended byte by byte: GCC 12 takes a bulk insert after the 16-byte header for a copy out of its bounds.
    std::ranges::copy(nodes, std::back_inserter(b));
    put_u64(b, count);
    put_u64(b, root);
    return b;
}

TEST(FstImage, GoldenBytes) {
    struct Case {
        const char* name;
        Entries entries;
        Bytes expected;
    };
    // Nodes are laid out from low to high address, children before parents, with the state byte
    // last. A delta is the node's start minus the target's address: in the "ax, bx" case the root
    // starts at 19 and both deltas are 1, so both lead to the x node at 18. Delta 0 stands for
    // address 0, the final node that has no bytes of its own. In a sizes byte such as 0x11 the
    // high half is the delta width and the low half the output width.
    const Case cases[] = {
        {"no keys: a ManyEdges root with nothing", {}, image({0x00, 0x00, 0x00}, 0, 18)},
        {"only the empty key", {{"", 0}}, image({}, 1, 0)},
        {"a: one OneEdge root", {{"a", 0}}, image({0x00, 0x10, 0x85}, 1, 18)},
        {"ab: OneEdge then NextLink", {{"ab", 0}}, image({0x00, 0x10, 0x9A, 0xC5}, 1, 19)},
        {"ax, bx share the x node",
         {{"ax", 0}, {"bx", 0}},
         image({0x00, 0x10, 0x80 | 42, 0x01, 0x01, 'b', 'a', 0x10, 0x02}, 2, 24)},
        {"W is not a common input: stored below the state byte", {{"W", 0}}, image({0x00, 0x10, 'W', 0x80}, 1, 19)},
        {"byte 0 stored explicitly", {{std::string(1, '\0'), 7}}, image({0x07, 0x00, 0x11, 0x00, 0x80}, 1, 20)},
        {"empty key with an output: final root, no transitions", {{"", 300}}, image({0x2C, 0x01, 0x02, 0x00, 0x40}, 1, 20)},
        {"a=1, b=2: outputs in reverse order", {{"a", 1}, {"b", 2}},
         image({0x02, 0x01, 0x00, 0x00, 'b', 'a', 0x11, 0x02}, 2, 23)},
        {"empty key plus a: final ManyEdges with final output slot",
         {{"", 5}, {"a", 9}},
         image({0x05, 0x09, 0x00, 'a', 0x11, 0x41}, 2, 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image_of(c.entries), c.expected);
        // Opens the handwritten bytes, not the built ones, so that the reader is checked
        // independently of the writer.
        const Fst fst = MUST(Fst::open(c.expected));
        EXPECT_EQ(fst.key_count(), c.entries.size());
        for (const auto& [key, out] : c.entries) EXPECT_EQ(fst.get(key), out) << key;
    }
}

// A shared transition carries the least output of the keys below it, and a lookup adds up the
// outputs on its path. Here 'a' takes min(5, 3) = 3, which leaves 2 for 'b' and 0 for 'c', so "ab"
// reads 3 + 2 = 5.
TEST(FstImage, OutputsPushedTowardsTheRoot) {
    const Fst fst = testing::fst_of({{"ab", 5}, {"ac", 3}});
    const FstNode root = fst.root();
    ASSERT_EQ(root.transition_count(), 1u);
    const FstTransition a = root.transition(0);
    EXPECT_EQ(a.input, 'a');
    EXPECT_EQ(a.output, 3u);
    const FstNode mid = *fst.node(a.target);
    ASSERT_EQ(mid.transition_count(), 2u);
    EXPECT_EQ(mid.transition(0).input, 'b');
    EXPECT_EQ(mid.transition(0).output, 2u);
    EXPECT_EQ(mid.transition(1).input, 'c');
    EXPECT_EQ(mid.transition(1).output, 0u);
    EXPECT_EQ(fst.get("ab"), 5u);
    EXPECT_EQ(fst.get("ac"), 3u);
}

// Keys "a" + one byte for each of the first n byte values: the root's child has n transitions.
Entries fan_out(unsigned n) {
    // Keys are made in rising unsigned byte order, and each is two bytes long even when the second
    // byte is 0.
    Entries e;
    for (unsigned b = 0; b < n; ++b) e.emplace_back(std::string{'a', static_cast<char>(b)}, b * 1000);
    return e;
}

TEST(FstImage, ManyEdgesCountAndInputIndex) {
    struct Case {
        unsigned n;
        bool count_byte;
        std::uint8_t count_value;
        bool index;
    };
    // The rows sit on both sides of each change of layout: the input index appears above 32
    // transitions, and the count leaves the state byte above 63. 256 is the most a node can have.
    const Case cases[] = {
        {2, false, 0, false}, {32, false, 0, false}, {33, false, 0, true},
        {63, false, 0, true}, {64, true, 64, true},  {256, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Bytes bytes = image_of(fan_out(c.n));
        const Fst fst = MUST(Fst::open(bytes));
        const FstNode child = *fst.node(fst.root().transition(0).target);
        EXPECT_EQ(child.kind(), NodeKind::many_edges);
        EXPECT_EQ(child.transition_count(), c.n);
        EXPECT_EQ(child.has_input_index(), c.index);
        // address() is the state byte, whose low six bits hold a count from 1 to 63. Zero there
        // means that the count is in the byte below. 256 does not fit in that byte and is written
        // as 1, which is free because a single transition is counted in the state byte, as 0x41
        // shows in GoldenBytes.
        const std::uint8_t state = bytes[child.address()];
        EXPECT_EQ(state & 0x3F, c.count_byte ? 0 : c.n);
        if (c.count_byte) {
            EXPECT_EQ(bytes[child.address() - 1], c.count_value);
        }
        for (unsigned b = 0; b < c.n; ++b) {
            EXPECT_EQ(child.find_input(static_cast<std::uint8_t>(b)), b);
            EXPECT_EQ(fst.get(std::string{'a', static_cast<char>(b)}), b * 1000);
        }
        // With 256 transitions no byte is absent, and the cast would wrap 256 to 0, which is
        // present.
        if (c.n < 256) {
            EXPECT_EQ(child.find_input(static_cast<std::uint8_t>(c.n)), std::nullopt);
        }
    }
}

TEST(FstImage, PackSizes) {
    struct Case {
        std::uint64_t v;
        std::uint8_t n;
    };
    // Zero still takes one byte. The other rows test the edges of the widths: 255 fits in one byte
    // and 256 needs two, 2^56 - 1 fits in seven and 2^56 needs eight.
    const Case cases[] = {{0, 1}, {1, 1}, {255, 1}, {256, 2}, {65535, 2}, {65536, 3}, {(1ULL << 56) - 1, 7},
                          {1ULL << 56, 8}, {~0ULL, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(pack_size(c.v), c.n);
    }
    // Outputs that need all 8 bytes survive the round trip.
    const Fst fst = testing::fst_of({{"x", ~0ULL}, {"y", 1ULL << 56}, {"z", 0}});
    EXPECT_EQ(fst.get("x"), ~0ULL);
    EXPECT_EQ(fst.get("y"), 1ULL << 56);
    EXPECT_EQ(fst.get("z"), 0u);
}

// Code 0 means that the byte has no short code and must be stored in the node, as GoldenBytes
// shows for 'W' and byte 0. Codes 1 to 63 fit in the low six bits of the state byte.
TEST(FstImage, CommonInputCodes) {
    EXPECT_EQ(common_input_code('t'), 1);
    EXPECT_EQ(common_input_code('G'), 63);
    EXPECT_EQ(common_input_code('W'), 0);
    EXPECT_EQ(common_input_code(0), 0);
    // Decoding and encoding again must give back each code, so no two codes share a byte.
    for (unsigned c = 1; c <= 63; ++c) EXPECT_EQ(common_input_code(common_input_byte(static_cast<std::uint8_t>(c))), c);
}

TEST(FstOpen, Errors) {
    Bytes version1 = image_of({{"a", 0}});
    version1[0] = 1;
    Bytes version0 = image_of({{"a", 0}});
    version0[0] = 0;
    Bytes version3 = image_of({{"a", 0}});
    version3[0] = 3;
    // Version 2 is set so that the version check passes and the zero root is what gets refused.
    Bytes zero_root(40, 0);
    zero_root[0] = 2;
    Bytes root_past_end = image_of({{"a", 0}});
    // The root address is the last u64, so this is its low byte. 200 lies past the end of this
    // 35-byte image.
    root_past_end[root_past_end.size() - 8] = 200;
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<FstErrorKind> error;
    };
    const Case cases[] = {
        {"31 bytes", Bytes(31, 0), FstErrorKind::format},
        {"version 0", version0, FstErrorKind::version},
        {"version 3", version3, FstErrorKind::version},
        {"zero root in 40 bytes", zero_root, FstErrorKind::format},
        {"root outside the image", root_past_end, FstErrorKind::format},
        {"version 1", version1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = Fst::open(c.bytes);
        if (c.error) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().kind(), *c.error);
        } else {
            EXPECT_TRUE(r.has_value());
        }
    }
    // Only the start is compared, since the message goes on after the line break.
    const auto v3 = Fst::open(version3);
    EXPECT_TRUE(v3.error().message().starts_with(
        "Error opening FST: expected API version 2, got API version 3.\n"));
    EXPECT_EQ(Fst::open(Bytes(31, 0)).error().message(),
              "Error opening FST: An unknown error occurred. This usually means you're trying\n"
              "to read data that isn't actually an encoded FST.");
}

TEST(FstOpen, Version1ReadsWithoutInputIndex) {
    // A version-1 node with 40 transitions has no input index: build it by hand.
    Bytes nodes;
    // 40 is above the 32 at which a version 2 node gains an input index, so a reader that ignored
    // the version would expect an index here.
    const unsigned n = 40;
    for (unsigned i = n; i-- > 0;) nodes.push_back(0);                        // deltas (all to address 0)
    for (unsigned i = n; i-- > 0;) nodes.push_back(static_cast<std::uint8_t>('0' + i));  // inputs
    nodes.push_back(0x10);                                                    // tsize 1, osize 0
    nodes.push_back(static_cast<std::uint8_t>(n));                            // state: count 40
    // 40 deltas, 40 inputs, the sizes and the state make 82 bytes, so the state byte, and with it
    // the root, is at 16 + 82 - 1 = 97.
    Bytes bytes = image(nodes, n, 16 + nodes.size() - 1);
    bytes[0] = 1;
    const Fst fst = MUST(Fst::open(bytes));
    EXPECT_EQ(fst.version(), 1u);
    EXPECT_FALSE(fst.root().has_input_index());
    for (unsigned i = 0; i < n; ++i) EXPECT_EQ(fst.get(std::string(1, static_cast<char>('0' + i))), 0u);
    // '/' is the byte just below '0', the lowest input of the node.
    EXPECT_EQ(fst.get("/"), std::nullopt);
}

TEST(FstCorrupt, DecodingStaysInsideTheImage) {
    // Every single-byte change and every cut of a real image either fails to open or reads without leaving the
    // bytes (ASan checks that); lookups on it give a value, an absent key or a corruption error.
    Entries entries;
    for (int i = 0; i < 40; ++i) entries.emplace_back("k" + std::to_string(i * 7) + std::string(i % 3, 'z'), i * 37);
    // Numeric order is not byte order: "k7z" is made before "k14zz" but sorts after it.
    std::ranges::sort(entries);
    const Bytes good = image_of(entries);
    std::size_t corrupt_seen = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        // The masks change the lowest bit, the low bit of the upper half, the top bit and the
        // whole byte, so that widths, counts, node kinds and addresses are all disturbed.
        for (const std::uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
            Bytes bad = good;
            bad[at] ^= flip;
            auto fst = Fst::open(bad);
            if (!fst) continue;
            for (const auto& [key, out] : entries) {
                const auto r = fst->lookup(as_bytes(key));
                if (!r) {
                    // A wrong value or an absent key is accepted, because a changed byte can still
                    // decode. Only the kind of a reported error is fixed.
                    EXPECT_EQ(r.error().kind(), FstErrorKind::corrupt);
                    ++corrupt_seen;
                }
            }
            auto s = FstStreamBuilder(*fst).open();
            // The limit keeps the test short when a damaged image spells out far more keys than
            // the 40 put in.
            for (int k = 0; k < 1000 && s.next(); ++k) {
            }
        }
    }
    // Without this the test would pass even if no lookup ever reached the corruption check.
    EXPECT_GT(corrupt_seen, 0u);
    // After a cut, the last 16 bytes are read as count and root although they were node bytes, so
    // a cut image may still open by chance.
    for (std::size_t len = 0; len < good.size(); ++len) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
        auto fst = Fst::open(cut);
        if (!fst) continue;
        for (const auto& [key, out] : entries) (void)fst->get(key);
    }
}

TEST(FstCorrupt, TargetPastTheStartIsReported) {
    // "a" -> OneEdge whose delta (byte 16) is made larger than the node's start.
    Bytes bad = image_of({{"ab", 0}});
    bad[16] = 0xFF;
    // Opening succeeds because the bad delta is not in the root; it is met only when the walk
    // follows 'b'.
    const Fst fst = MUST(Fst::open(bad));
    // get() gives nullopt for corruption as for an absent key; lookup(), used further down, tells
    // the two apart.
    EXPECT_EQ(fst.get("ab"), std::nullopt);
    bad = image_of({{"ab", 0}, {"b", 0}});
    const Fst ok = MUST(Fst::open(bad));
    const auto root = ok.root();
    // Point the root's first delta outside: the walk reports it instead of reading elsewhere.
    Bytes worse = bad;
    // With no outputs stored, the deltas come first in the root. It starts at 19, where the delta
    // of 'b' lies, so the delta of 'a' is at 20.
    const std::uint64_t first_delta = root.start() + 1;  // deltas in reverse order: transition 0 is the higher one
    worse[first_delta] = 0xFE;
    const Fst damaged = MUST(Fst::open(worse));
    const auto r = damaged.lookup(as_bytes("ab"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), FstErrorKind::corrupt);
    // The stream takes 'a' before 'b', so it meets the bad delta before it can yield "b". An empty
    // next() alone looks like the end of the keys; error() shows that it was not.
    auto s = FstStreamBuilder(damaged).open();
    EXPECT_FALSE(s.next().has_value());
    ASSERT_TRUE(s.error().has_value());
    EXPECT_EQ(s.error()->kind(), FstErrorKind::corrupt);
}

}  // namespace
}  // namespace fendra::fst

namespace fendra::fst {
namespace {

TEST(FstOpen, OverSharedBytesKeepsTheOwner) {
    SharedBytes bytes = SharedBytes::from_vector(testing::image_of({{"k", 3}}));
    // Taken before opening, so that a copy made by open would show up as a different address.
    const std::uint8_t* data = bytes.data();
    std::optional<Fst> fst = MUST(Fst::open(bytes));
    EXPECT_EQ(fst->bytes().data(), data);  // read in place, not copied
    bytes = SharedBytes();                 // the Fst alone keeps the image alive
    EXPECT_EQ(fst->get("k"), 3u);
}

}  // namespace
}  // namespace fendra::fst
