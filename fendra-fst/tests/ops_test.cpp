// Union of streams and term-set transducers run as automata.
#include "fendra-fst/src/raw/ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fendra-fst/src/term_set.hpp"
#include "fendra-fst/tests/test_util.hpp"

namespace fendra::fst {
namespace {

using testing::Entries;

// A union item copied into owned values. The first number of an IndexedOutput is the stream's
// position in the input list and the second its output, so {2, 9} is 9 from the third stream.
struct UnionRow {
    std::string key;
    std::vector<IndexedOutput> outputs;
    friend bool operator==(const UnionRow&, const UnionRow&) = default;
};

std::vector<UnionRow> run_union(const std::vector<Fst>& fsts, bool sort_outputs_by_stream) {
    std::vector<std::unique_ptr<KeyOutputStream>> streams;
    for (const Fst& f : fsts) {
        streams.push_back(std::make_unique<FstStreamSource<MatchAllAutomaton>>(FstStreamBuilder(f).open()));
    }
    FstUnion u(std::move(streams));
    std::vector<UnionRow> rows;
    while (auto item = u.next()) {
        UnionRow r{testing::str(item->key), {item->outputs.begin(), item->outputs.end()}};
        // Outputs come ordered by value, with equal ones in either order, so a caller that needs
        // one fixed order sorts by stream index.
        if (sort_outputs_by_stream) {
            std::ranges::sort(r.outputs, {}, &IndexedOutput::index);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

TEST(FstUnion, MergesStreams) {
    EXPECT_TRUE(run_union({}, false).empty());
    EXPECT_EQ(run_union({testing::fst_of({{"a", 1}, {"b", 2}})}, false),
              (std::vector<UnionRow>{{"a", {{0, 1}}}, {"b", {{0, 2}}}}));
    const std::vector<Fst> three = {testing::fst_of({{"", 4}, {"k", 7}, {"z", 1}}), testing::fst_of({{"k", 3}}),
                                    testing::fst_of({{"a", 9}, {"k", 7}})};
    const auto rows = run_union(three, false);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (UnionRow{"", {{0, 4}}}));
    EXPECT_EQ(rows[1], (UnionRow{"a", {{2, 9}}}));
    // Smallest output first; the two 7s in either order.
    ASSERT_EQ(rows[2].key, "k");
    ASSERT_EQ(rows[2].outputs.size(), 3u);
    // Stream 1 leads although stream 0 also holds "k": its 3 is below the 7s from streams 0 and 2.
    EXPECT_EQ(rows[2].outputs[0], (IndexedOutput{1, 3}));
    EXPECT_EQ(rows[2].outputs[1].output, 7u);
    EXPECT_EQ(rows[2].outputs[2].output, 7u);
    EXPECT_EQ(rows[3], (UnionRow{"z", {{0, 1}}}));
}

TEST(FstUnion, ManyStreamsAgreeWithAMergedMap) {
    std::vector<Fst> fsts;
    std::map<std::string, std::vector<IndexedOutput>> model;
    for (std::size_t s = 0; s < 6; ++s) {
        Entries e;
        for (int i = 0; i < 300; ++i) {
            // The streams overlap only in part. Stream 0 takes even i and stream 1 takes 2, 5, 8
            // and so on, so "t2" is in both, with outputs 2 and 1002. Stream 5 takes none, as 7i +
            // 65 leaves 2 modulo 7, so an empty stream is merged too.
            if ((i * 7 + static_cast<int>(s) * 13) % (static_cast<int>(s) + 2) == 0) {
                e.emplace_back("t" + std::to_string(i), s * 1000 + static_cast<Output>(i));
            }
        }
        // Keys were generated in counting order, but "t10" sorts before "t2".
        std::ranges::sort(e);
        // Streams are visited in ascending order, so each output list is already sorted by index.
        for (const auto& [k, v] : e) model[k].push_back({s, v});
        fsts.push_back(testing::fst_of(e));
    }
    std::vector<UnionRow> expected;
    for (const auto& [k, outs] : model) expected.push_back({k, outs});
    EXPECT_EQ(run_union(fsts, true), expected);
}

// The spans point into `values`, which lives until the build returns. Values must be in ascending
// order, or the build gives an error where MUST expects a result.
Fst term_set(std::vector<std::string> values) {
    std::vector<std::span<const std::uint8_t>> spans;
    for (const std::string& v : values) spans.push_back(as_bytes(v));
    return MUST(term_set_build_fst(spans));
}

TEST(TermSet, IntersectsWithTheDictionary) {
    const Fst dict = testing::fst_of({{"", 1}, {"a", 2}, {"ab", 3}, {"abc", 4}, {"b", 5}});
    struct Case {
        const char* name;
        std::vector<std::string> set;
        Entries expected;
    };
    const Case cases[] = {
        {"some present, some not", {"ab", "b", "zz"}, {{"ab", 3}, {"b", 5}}},
        {"empty term comes first", {"", "abc"}, {{"", 1}, {"abc", 4}}},
        {"none present", {"c", "d"}, {}},
        {"a prefix of a key is not a key", {"abcd"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The set is itself a transducer, but the outputs expected below are the dictionary's, so
        // "ab" gives 3.
        const FstSetAutomaton aut(std::make_shared<const Fst>(term_set(c.set)));
        auto up = FstStreamBuilder<FstSetAutomaton>(dict, aut).open();
        EXPECT_EQ(testing::drain(up), c.expected);
        Entries reversed = c.expected;
        std::ranges::reverse(reversed);
        auto down = FstStreamBuilder<FstSetAutomaton>(dict, aut).descending().open();
        EXPECT_EQ(testing::drain(down), reversed);
    }
}

TEST(TermSet, OnlyTheEmptyValue) {
    const Fst set = term_set({""});
    EXPECT_EQ(set.bytes().size(), 32u);
    EXPECT_EQ(set.root_address(), kEmptyFinalAddress);
    const FstSetAutomaton aut(std::make_shared<const Fst>(set));
    EXPECT_TRUE(aut.is_match(aut.start_state()));
    // The counter is wider than a byte so that it can reach 256 and end the loop.
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_FALSE(aut.can_match(aut.next_state(aut.start_state(), static_cast<std::uint8_t>(b))));
    }
}

TEST(TermSet, UnsortedValuesAreAnError) {
    // The names are the reverse of the contents, so "b" is passed before "a".
    const std::string a = "b", b = "a";
    const std::vector<std::span<const std::uint8_t>> spans = {as_bytes(a), as_bytes(b)};
    const auto r = term_set_build_fst(spans);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), FstErrorKind::out_of_order_key);
}

}  // namespace
}  // namespace fendra::fst
