// Term streams: bounds and direction, automata, and how a damaged transducer ends a stream.
#include "fendra/src/termdict/term_streamer.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "fendra-fst/src/levenshtein.hpp"
#include "fendra-fst/src/term_set.hpp"
#include "fendra/tests/termdict/termdict_test_util.hpp"

namespace fendra {
namespace {

using testing::Bytes;
using testing::dictionary_bytes;
using testing::drain;
using testing::open_typed;
using testing::put_le;
using Items = std::vector<std::pair<std::string, std::uint64_t>>;

// infos[i] belongs to terms[i], so a term's ordinal indexes both, and drain can check each value a
// stream gives.
struct Dict {
    std::vector<std::string> terms;
    std::vector<TermInfo> infos;
    TermDictionary dict;
};

// The builder takes the terms in the order given, so they are listed in ascending byte order, and
// a term's place in the list is the ordinal the tests expect. The fixed seed gives the same term
// infos on each run.
Dict make(std::vector<std::string> terms) {
    std::mt19937_64 rng(11);
    auto infos = testing::back_to_back_infos(terms.size(), rng);
    auto dict = open_typed(dictionary_bytes(terms, infos));
    return {std::move(terms), std::move(infos), std::move(dict)};
}

// Ordinals count over the whole dictionary and not within the range: `ge m` starts at 2, since ""
// and "l" come before it. Descending gives the same pairs in reverse.
TEST(TermStreamer, BoundsAndDirection) {
    const Dict d = make({"", "l", "m", "ma", "mb", "n", "na"});
    struct Case {
        const char* name;
        std::function<void(TermStreamerBuilder<>&)> set;
        Items expected;
    };
    // "m0" is no term and sorts between "m" and "ma", as '0' (0x30) is below 'a' (0x61): `ge`
    // therefore begins at "ma" and `lt` ends with "m". The empty key is an ordinary first term,
    // which `gt("")` leaves out.
    const Case cases[] = {
        {"no bounds", [](auto&) {}, {{"", 0}, {"l", 1}, {"m", 2}, {"ma", 3}, {"mb", 4}, {"n", 5}, {"na", 6}}},
        {"ge m, lt n", [](auto& b) { b.ge("m").lt("n"); }, {{"m", 2}, {"ma", 3}, {"mb", 4}}},
        {"gt m, le n", [](auto& b) { b.gt("m").le("n"); }, {{"ma", 3}, {"mb", 4}, {"n", 5}}},
        {"ge an absent key", [](auto& b) { b.ge("m0"); }, {{"ma", 3}, {"mb", 4}, {"n", 5}, {"na", 6}}},
        {"lt an absent key", [](auto& b) { b.lt("m0"); }, {{"", 0}, {"l", 1}, {"m", 2}}},
        {"gt the empty key", [](auto& b) { b.gt("").le("l"); }, {{"l", 1}}},
        {"ge b, lt b admits nothing", [](auto& b) { b.ge("ma").lt("ma"); }, {}},
        {"a lower bound set twice keeps the second", [](auto& b) { b.ge("a").ge("n"); }, {{"n", 5}, {"na", 6}}},
        {"past every key", [](auto& b) { b.gt("na"); }, {}},
        {"descending", [](auto& b) { b.ge("m").le("n").descending(); }, {{"n", 5}, {"mb", 4}, {"ma", 3}, {"m", 2}}},
        {"descending, the empty key last", [](auto& b) { b.lt("m").descending(); }, {{"l", 1}, {"", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = d.dict.range();
        c.set(b);
        EXPECT_EQ(drain(b.into_stream(), &d.infos), c.expected);
    }
}

TEST(TermStreamer, StaysAtTheEndAndKeepsTheCurrentTerm) {
    const Dict d = make({"a", "b"});
    auto s = d.dict.range().into_stream();
    ASSERT_TRUE(s.advance().value());
    ASSERT_TRUE(s.advance().value());
    EXPECT_EQ(testing::str(s.key()), "b");
    EXPECT_EQ(s.term_ord(), 1u);
    EXPECT_EQ(s.value(), d.infos[1]);
    // The first call past "b" reports the end as a value, not an error, and the second must report
    // it again rather than start over.
    EXPECT_FALSE(s.advance().value());
    EXPECT_FALSE(s.advance().value());
}

TEST(TermStreamer, AutomataSelectTermsWithTheirOrdinals) {
    const Dict d = make({"", "a", "ab", "abc", "b", "casa", "casas", "coisa", "cosa", "zz"});
    // The term set's values, sorted: the set automaton yields exactly the dictionary terms among them.
    const std::vector<std::string> set_values = {"", "ab", "b", "cas", "zz", "zzz"};
    std::vector<std::span<const std::uint8_t>> spans;
    for (const auto& v : set_values) spans.push_back(fst::as_bytes(v));
    const fst::FstSetAutomaton set(std::make_shared<const fst::Fst>(MUST(fst::term_set_build_fst(spans))));
    // "cas" and "zzz" are in the set but not in the dictionary, and "casa" only begins with a set
    // value, so none of them comes out. The ordinals stay the dictionary's, hence the gaps in 0,
    // 2, 4, 9.
    EXPECT_EQ(drain(d.dict.search(set).into_stream(), &d.infos), (Items{{"", 0}, {"ab", 2}, {"b", 4}, {"zz", 9}}));
    EXPECT_EQ(drain(d.dict.search(set).descending().into_stream(), &d.infos),
              (Items{{"zz", 9}, {"b", 4}, {"ab", 2}, {"", 0}}));
    // Bounds narrow what the automaton accepts: "" is below "a", and "zz" is not below "c".
    EXPECT_EQ(drain(d.dict.search(set).ge("a").lt("c").into_stream(), &d.infos), (Items{{"ab", 2}, {"b", 4}}));

    const fst::LevenshteinAutomaton fuzzy(
        std::make_shared<const fst::LevenshteinDfa>(fst::LevenshteinAutomatonBuilder(1, true).build_dfa("casa")));
    // Within one edit of "casa" are the word itself, "casas" with one letter added and "cosa" with
    // one changed. "coisa" needs two edits, a change and an insertion, and stays out.
    EXPECT_EQ(drain(d.dict.search(fuzzy).into_stream(), &d.infos), (Items{{"casa", 5}, {"casas", 6}, {"cosa", 8}}));
}

// Transducers no builder writes, with the way a stream over each must end.
struct Damaged {
    const char* name;
    Bytes image;
    std::size_t terms;      // term infos in the store (the transducer's key count)
    Items before;           // what the stream yields before it fails
    std::string error;      // the start of the error text
};

// Sixteen bytes long, so the first byte a case adds is at address 16.
Bytes header() {
    Bytes b;
    put_le(b, 2, 8);
    put_le(b, 0, 8);
    return b;
}

// `root` is the address of the root state's last byte: 16 header bytes and 8 state bytes put it at
// 23.
Bytes with_trailer(Bytes b, std::uint64_t keys, std::uint64_t root) {
    put_le(b, keys, 8);
    put_le(b, root, 8);
    return b;
}

std::vector<Damaged> damaged_cases() {
    std::vector<Damaged> out;
    {
        // Root (16..23), ManyEdges listing its transitions as 'b' then 'a': outputs (a: 1, b: 0), deltas 0,
        // inputs stored in reverse transition order ('a', 'b').
        Bytes b = header();
        for (const std::uint8_t x : {0x01, 0x00, 0x00, 0x00, 0x61, 0x62, 0x11, 0x02}) b.push_back(x);
        // 'b' goes out first with ordinal 0; 'a' then sorts below it, which is the error.
        out.push_back({"transitions out of order", with_trailer(b, 2, 23), 2, {{"b", 0}},
                       "term dictionary: the stream's terms are out of order"});
    }
    {
        // Root ManyEdges 'a' -> 0 and 'b' -> 7 over a store of two terms.
        Bytes b = header();
        for (const std::uint8_t x : {0x07, 0x00, 0x00, 0x00, 0x62, 0x61, 0x11, 0x02}) b.push_back(x);
        // 'a' has ordinal 0 and is sound; 7 is not below 2, so the stream fails in place of giving
        // 'b'.
        out.push_back({"an ordinal past the store", with_trailer(b, 2, 23), 2, {{"a", 0}},
                       "term dictionary: ordinal 7 past the 2 terms"});
    }
    {
        // Root OneEdge 'a' (18..20) to address 17, a ManyEdges state whose sizes byte (at 16) claims 9-byte targets.
        Bytes b = header();
        for (const std::uint8_t x : {0x99, 0x01, 0x01, 0x10, 0x85}) b.push_back(x);
        // The root's single edge leads to the bad state, so nothing goes out before the error.
        out.push_back({"a node that does not decode", with_trailer(b, 1, 20), 1, {},
                       "Fst data is corrupted: FST image is corrupt: the node at address 17"});
    }
    return out;
}

TEST(TermStreamer, ADamagedTransducerEndsTheStreamWithAnError) {
    for (const Damaged& c : damaged_cases()) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(1);
        const TermDictionary dict =
            open_typed(testing::slice_around_image(c.image, testing::back_to_back_infos(c.terms, rng)));
        auto s = dict.range().into_stream();
        Items got;
        // A failed advance and a plain end both stop the loop; r tells them apart afterwards.
        IoResult<bool> r;
        while ((r = s.advance()) && *r) got.emplace_back(testing::str(s.key()), s.term_ord());
        EXPECT_EQ(got, c.before);
        ASSERT_FALSE(r.has_value()) << "the stream ended without an error";
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidData);
        EXPECT_TRUE(r.error().message().starts_with(c.error)) << r.error().message();
        // The error is kept: a further call gives the same one, so a caller that asks again cannot
        // take the damage for an end.
        const auto again = s.advance();
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error(), r.error());
    }
}

}  // namespace
}  // namespace fendra
