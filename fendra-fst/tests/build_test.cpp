// The streaming builder: key order errors, sink errors, and the registry that decides which nodes are shared.
#include "fendra-fst/src/raw/build.hpp"

#include <gtest/gtest.h>

#include "fendra-fst/src/raw/registry.hpp"
#include "fendra-fst/tests/test_util.hpp"

namespace fendra::fst {
namespace {

using testing::Bytes;

// Each case inserts every key but the last successfully, then expects the last to be refused with
// the exact kind and text. The builder is then finished, to show what the refused key left behind.
TEST(FstBuilder, KeyOrderErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // all but the last succeed
        FstErrorKind kind;
        std::string text;
    };
    const Case cases[] = {
        {"duplicate", {"abc", "abc"}, FstErrorKind::duplicate_key, "Error inserting duplicate key: abc."},
        {"b then a", {"b", "a"}, FstErrorKind::out_of_order_key,
         "Error inserting out-of-order key: a. (Previous key was b.) Keys must be\ninserted in lexicographic order."},
        {"prefix after its extension", {"ab", "a"}, FstErrorKind::out_of_order_key,
         "Error inserting out-of-order key: a. (Previous key was ab.) Keys must be\ninserted in lexicographic order."},
        {"empty key after another", {"x", ""}, FstErrorKind::out_of_order_key,
         "Error inserting out-of-order key: . (Previous key was x.) Keys must be\ninserted in lexicographic order."},
        {"duplicate empty key", {"", ""}, FstErrorKind::duplicate_key, "Error inserting duplicate key: ."},
        {"not UTF-8: byte values", {"h\xff", "h\xff"}, FstErrorKind::duplicate_key,
         "Error inserting duplicate key: [104, 255]."},
        {"0xFF sorts after ASCII", {"\xff", "z"}, FstErrorKind::out_of_order_key,
         "Error inserting out-of-order key: z. (Previous key was [255].) Keys must be\ninserted in lexicographic "
         "order."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = MUST(FstBuilder::create(std::make_unique<VectorSink>(), 0));
        // Accepted keys get outputs 1, 2 and so on, while the refused one is offered with 99. For
        // "abc" twice, the lookup at the end must give 1, so a duplicate that overwrote the stored
        // output would be noticed.
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) ASSERT_TRUE(b.insert(c.keys[i], i + 1).has_value());
        const auto r = b.insert(c.keys.back(), 99);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().message(), c.text);
        // The failed insertion changed nothing: the builder finishes with the earlier keys only.
        auto sink = MUST(std::move(b).into_inner());
        const Fst fst = MUST(Fst::open(static_cast<VectorSink&>(*sink).take()));
        // One less than the keys offered, since the refused one must not be counted.
        EXPECT_EQ(fst.key_count(), c.keys.size() - 1);
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) EXPECT_EQ(fst.get(c.keys[i]), i + 1);
    }
}

TEST(FstBuilder, FailedInsertionLeavesOrderState) {
    auto b = MUST(FstBuilder::create(std::make_unique<VectorSink>(), 0));
    ASSERT_TRUE(b.insert("m", 1).has_value());
    ASSERT_FALSE(b.insert("a", 2).has_value());
    // "b" is still out of order against "m": the rejected "a" did not become the last key.
    EXPECT_FALSE(b.insert("b", 3).has_value());
    // A refusal does not close the builder either: "n" sorts after "m", the last accepted key, and
    // is taken.
    EXPECT_TRUE(b.insert("n", 4).has_value());
}

// A sink with a byte budget. A write larger than what is left is refused whole and uses up
// nothing: with 4 left, a write of 3 succeeds and leaves 1, then a write of 2 fails and still
// leaves 1.
class FailingSink final : public ByteSink {
public:
    explicit FailingSink(std::size_t fail_after) : m_left(fail_after) {}
    IoResult<void> write(std::span<const std::uint8_t> bytes) override {
        // Checked before the subtraction, because the unsigned budget would otherwise wrap round
        // to a huge value and the sink would stop failing.
        if (bytes.size() > m_left) return std::unexpected(IoError(IoErrorKind::WriteZero, "disk full"));
        m_left -= bytes.size();
        return {};
    }

private:
    std::size_t m_left;
};

// The budget can run out while the builder is created, during an insertion or while it finishes,
// so the test collects the first error from whichever step reports it and checks them all alike.
TEST(FstBuilder, SinkErrorsPassThrough) {
    struct Case {
        const char* name;
        std::size_t fail_after;
    };
    const Case cases[] = {{"in the header", 4}, {"in a node", 18}, {"in the trailer", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = FstBuilder::create(std::make_unique<FailingSink>(c.fail_after), 0);
        std::optional<FstError> err;
        if (!b) {
            err = b.error();
        } else {
            for (const char* k : {"alpha", "beta", "gamma"}) {
                if (auto r = b->insert(k, 1); !r) {
                    err = r.error();
                    // Stops at the first failure, so that a later result cannot replace the error
                    // being checked.
                    break;
                }
            }
            // If creation and all three insertions succeeded, finishing has to reach the limit;
            // otherwise no error is set and the assertion below fails.
            if (!err) {
                auto r = std::move(*b).into_inner();
                if (!r) err = r.error();
            }
        }
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->kind(), FstErrorKind::io);
        // The message is the sink's own text, with nothing added by the builder, and the original
        // error stays reachable through io_error().
        EXPECT_EQ(err->message(), "disk full");
        ASSERT_TRUE(err->io_error().has_value());
        EXPECT_EQ(err->io_error()->kind(), IoErrorKind::WriteZero);
    }
}

// No key is inserted, so this also requires the image of an empty transducer to open.
TEST(FstBuilder, TypeWordIsWrittenAndKept) {
    auto b = MUST(FstBuilder::create(std::make_unique<VectorSink>(), 7));
    auto sink = MUST(std::move(b).into_inner());
    const Fst fst = MUST(Fst::open(static_cast<VectorSink&>(*sink).take()));
    EXPECT_EQ(fst.type(), 7u);
    EXPECT_EQ(fst.version(), kFstVersion);
}

// The transition's output is fixed at 0, so two of these nodes differ to the registry exactly when
// their input or target differs.
BuilderNode node_with(std::uint8_t input, NodeAddress target) {
    BuilderNode n;
    n.transitions.push_back({input, 0, target});
    return n;
}

// The expected hash is computed here by hand, so a change in the order or width of the hashed
// fields fails the test; such a change could alter which nodes are shared and therefore the image
// bytes.
TEST(NodeRegistry, HashIsWordWiseFnv) {
    BuilderNode n;
    n.is_final = true;
    n.final_output = 3;
    n.transitions.push_back({'a', 5, 40});
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // The words in order: final flag 1, final output 3, then input 97 ('a'), output 5 and target
    // 40. Each is xored in before the multiplication, which wraps modulo 2^64.
    for (std::uint64_t w : {1ULL, 3ULL, 97ULL, 5ULL, 40ULL}) h = (h ^ w) * 0x100000001b3ULL;
    EXPECT_EQ(NodeRegistry::hash(n), h);
}

TEST(NodeRegistry, TwoSlotBucketKeepsMostRecentFirst) {
    // One bucket: every node lands in it, so the order of its two slots is visible.
    NodeRegistry reg(1, 2);
    const BuilderNode a = node_with('a', 10), b = node_with('b', 20), c = node_with('c', 30);
    // Follows the builder's protocol for a new node: entry() must miss and reserve a slot, and
    // only then is the address filled in. An assertion failing here leaves only the lambda, not
    // the test.
    auto give = [&](const BuilderNode& n, NodeAddress addr) {
        auto e = reg.entry(n);
        ASSERT_TRUE(std::holds_alternative<NodeRegistry::Reserved>(e));
        reg.set_address(std::get<NodeRegistry::Reserved>(e), addr);
    };
    give(b, 200);
    give(a, 100);  // order now A, B
    EXPECT_EQ(reg.slot_address(0, 0), 100u);
    EXPECT_EQ(reg.slot_address(0, 1), 200u);
    // A hit changes the order too: B moves to the front, which makes A the next to be overwritten.
    auto found = reg.entry(b);
    ASSERT_TRUE(std::holds_alternative<NodeRegistry::Found>(found));
    EXPECT_EQ(std::get<NodeRegistry::Found>(found).address, 200u);
    EXPECT_EQ(reg.slot_address(0, 0), 200u);  // B, A
    EXPECT_EQ(reg.slot_address(0, 1), 100u);
    give(c, 300);  // overwrites A: C, B
    EXPECT_EQ(reg.slot_address(0, 0), 300u);
    EXPECT_EQ(reg.slot_address(0, 1), 200u);
    // A was overwritten, so it misses. This lookup itself reserves a slot and changes the bucket,
    // so it has to come last.
    EXPECT_TRUE(std::holds_alternative<NodeRegistry::Reserved>(reg.entry(a)));
}

// With no buckets there is no slot to reserve, so the answer is Nothing and the caller has no
// address to set.
TEST(NodeRegistry, NoSlotsFindsNothing) {
    NodeRegistry reg(0, 0);
    EXPECT_TRUE(std::holds_alternative<NodeRegistry::Nothing>(reg.entry(node_with('a', 1))));
}

TEST(FstBuilder, EqualSuffixesAreShared) {
    // With the registry, "...ing" endings written one after another share their nodes: the image of many words
    // with a common suffix is far smaller than the sum of their suffixes.
    testing::Entries e;
    // Outputs are part of a node's identity, so all are 0 here to keep them from making equal
    // endings differ.
    for (char c = 'a'; c <= 'z'; ++c) e.emplace_back(std::string(1, c) + "running", 0);
    const Bytes img = testing::image_of(e);
    // 26 roots' worth of one-byte edges plus one shared "running" chain and the header and trailer.
    EXPECT_LT(img.size(), 32u + 26 * 3 + 7 * 3 + 16);
    const Fst fst = MUST(Fst::open(img));
    for (const auto& [k, v] : e) EXPECT_EQ(fst.get(k), v);
    // The shared chain is reached only after a first letter: "running" takes 'r' from the root,
    // then needs another 'r' but has 'u'.
    EXPECT_EQ(fst.get("running"), std::nullopt);
}

}  // namespace
}  // namespace fendra::fst
