// The k-way merge of term dictionaries: matches in segment order, and a damaged segment as an error.
#include "fendra/src/termdict/term_merger.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "fendra/tests/termdict/termdict_test_util.hpp"

namespace fendra {
namespace {

using testing::dictionary_bytes;
using testing::open_typed;
using testing::str;

struct Merged {
    std::string key;
    std::vector<TermMatch> matches;
    friend bool operator==(const Merged&, const Merged&) = default;
};

std::vector<TermStreamer<fst::MatchAllAutomaton>> streams_of(const std::vector<TermDictionary>& dicts) {
    std::vector<TermStreamer<fst::MatchAllAutomaton>> out;
    for (const auto& d : dicts) out.push_back(d.range().into_stream());
    return out;
}

// Each dictionary's keys written ahead into a list, as a segment merge does; `damaged`: the list of that one has
// its checksum changed, so that it fails once its last term has been read.
std::pair<std::vector<TermListReader>, std::vector<const TermInfoStore*>> lists_of(
    const std::vector<TermDictionary>& dicts, std::optional<std::size_t> damaged = std::nullopt) {
    std::pair<std::vector<TermListReader>, std::vector<const TermInfoStore*>> out;
    for (std::size_t s = 0; s < dicts.size(); ++s) {
        out.second.push_back(&dicts[s].term_info_store());
        if (s != damaged) {
            out.first.push_back(MUST(write_term_list(dicts[s], directory::memory_scratch())));
            continue;
        }
        auto written = directory::memory_scratch();
        directory::ScratchFile* raw = written.get();
        [[maybe_unused]] const TermListReader sound = MUST(write_term_list(dicts[s], std::move(written)));
        testing::Bytes bytes;
        MUST(raw->copy_to([&](std::span<const std::uint8_t> piece) -> IoResult<void> {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return {};
        }));
        bytes.back() ^= 0x5A;
        auto copy = directory::memory_scratch();
        MUST(copy->append(bytes));
        out.first.push_back(MUST(TermListReader::open(std::move(copy))));
    }
    return out;
}

// Every term, its matches and their term infos, until the merger ends or fails (the error, if any, last).
struct Walk {
    std::vector<Merged> terms;
    std::vector<TermInfo> infos;
    std::optional<std::string> error;
    friend bool operator==(const Walk&, const Walk&) = default;
};
Walk walk(TermMerger& merger) {
    Walk w;
    for (;;) {
        auto more = merger.advance();
        if (!more) {
            w.error = more.error().message();
            return w;
        }
        if (!*more) return w;
        w.terms.push_back({str(merger.key()), {merger.matching_segments().begin(), merger.matching_segments().end()}});
        for (const TermMatch& m : merger.matching_segments()) w.infos.push_back(MUST(merger.term_info(m)));
    }
}

// A transducer of 'a' and 'b' that gives 'b' the ordinal 7, in a store of two terms.
testing::Bytes two_terms_the_second_past_the_store() {
    testing::Bytes image;
    testing::put_le(image, 2, 8);
    testing::put_le(image, 0, 8);
    for (const std::uint8_t x : {0x07, 0x00, 0x00, 0x00, 0x62, 0x61, 0x11, 0x02}) image.push_back(x);
    testing::put_le(image, 2, 8);
    testing::put_le(image, 23, 8);
    return image;
}

TEST(TermMerger, GivesEachTermOnceWithItsSegmentsInOrder) {
    std::mt19937_64 rng(2);
    const std::vector<std::vector<std::string>> segments = {
        {"a", "m", "x"},
        {},  // a segment with no terms takes part and contributes nothing
        {"b", "m", "x", "y"},
        {"x"},
    };
    std::vector<TermDictionary> dicts;
    std::vector<std::vector<TermInfo>> infos;
    for (const auto& terms : segments) {
        infos.push_back(testing::back_to_back_infos(terms.size(), rng));
        dicts.push_back(open_typed(dictionary_bytes(terms, infos.back())));
    }
    TermMerger merger(streams_of(dicts));
    std::vector<Merged> got;
    while (MUST(merger.advance())) {
        got.push_back({str(merger.key()), {merger.matching_segments().begin(), merger.matching_segments().end()}});
        for (const TermMatch& m : merger.matching_segments()) {
            EXPECT_EQ(merger.term_info(m).value(), infos[m.segment_ord][m.term_ord]) << got.back().key;
        }
    }
    // x is in segments 0, 2 and 3 with three different ordinals; the union's own order (by ordinal) would put
    // segment 3's 0 first.
    const std::vector<Merged> expected = {
        {"a", {{0, 0}}},
        {"b", {{2, 0}}},
        {"m", {{0, 1}, {2, 1}}},
        {"x", {{0, 2}, {2, 2}, {3, 0}}},
        {"y", {{2, 3}}},
    };
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(merger.advance().value());
    EXPECT_FALSE(merger.term_info({9, 0}).has_value());
}

// Random key sets per segment, shaped like the merges that happen: one large dictionary with a few small ones (read
// ahead and walked beside the large one, whichever segment holds it), several large ones (walked side by side) and
// many of them (the heap union). All must give exactly the model's terms, each with its segments in order.
TEST(TermMerger, EveryShapeGivesTheModelsUnion) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;  // terms per segment
        bool ahead;
        bool heap = false;
    };
    const std::vector<Case> cases = {
        {"one large first, seven small", {6000, 300, 1, 250, 0, 40, 299, 3}, true},
        {"the large one in the middle", {200, 17, 9000, 0, 120}, true},
        {"the large one last", {5, 5, 5, 7000}, true},
        {"a single segment", {2500}, true},
        {"two small ones", {30, 40}, true},
        {"several large ones", {6000, 5000, 6500, 5500}, false},
        {"eight alike, one empty", {2300, 2310, 2290, 0, 2305, 2299, 2320, 2288}, false},
        {"more than the side-by-side walk takes", std::vector<std::size_t>(kTermMergerMaxScannedInputs + 1, 300), false,
         true},
    };
    for (const Case& c : cases) {
        std::mt19937_64 rng(std::hash<std::string>{}(c.name));
        // Short keys over a small alphabet, so segments share many of them; the empty key is a key too.
        const auto random_key = [&] {
            std::string k(rng() % 5, ' ');
            for (char& ch : k) ch = static_cast<char>('a' + rng() % 6);
            if (rng() % 50 == 0) k += static_cast<char>(0xC3);
            return k;
        };
        std::vector<TermDictionary> dicts;
        std::map<std::string, std::vector<TermMatch>> model;
        for (std::size_t s = 0; s < c.sizes.size(); ++s) {
            std::set<std::string> keys;
            while (keys.size() < c.sizes[s]) keys.insert(random_key() + random_key() + random_key());
            const std::vector<std::string> sorted(keys.begin(), keys.end());
            dicts.push_back(open_typed(dictionary_bytes(sorted, testing::back_to_back_infos(sorted.size(), rng))));
            for (std::uint64_t ord = 0; ord < sorted.size(); ++ord) model[sorted[ord]].push_back({s, ord});
        }
        TermMerger merger(streams_of(dicts));
        EXPECT_EQ(merger.reads_small_inputs_ahead(), c.ahead) << c.name;
        EXPECT_EQ(merger.uses_heap(), c.heap) << c.name;
        std::vector<Merged> got;
        while (MUST(merger.advance())) {
            got.push_back({str(merger.key()), {merger.matching_segments().begin(), merger.matching_segments().end()}});
        }
        std::vector<Merged> expected;
        for (auto& [key, matches] : model) expected.push_back({key, matches});
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        EXPECT_TRUE(got == expected) << c.name;
        EXPECT_FALSE(MUST(merger.advance())) << c.name;
    }
}

// The read-ahead inputs fail at once; the large input fails where its walk meets the damage.
TEST(TermMerger, ADamagedInputEndsEitherWalkWithItsError) {
    const testing::Bytes image = two_terms_the_second_past_the_store();
    std::mt19937_64 rng(9);
    std::vector<std::string> many;
    for (int i = 0; i < 50; ++i) many.push_back("k" + std::to_string(100 + i));
    for (const bool damaged_is_small : {true, false}) {
        std::vector<TermDictionary> dicts;
        if (damaged_is_small) dicts.push_back(open_typed(dictionary_bytes(many, testing::back_to_back_infos(50, rng))));
        dicts.push_back(open_typed(testing::slice_around_image(image, testing::back_to_back_infos(2, rng))));
        if (!damaged_is_small) dicts.push_back(open_typed(dictionary_bytes({"z"}, testing::back_to_back_infos(1, rng))));
        TermMerger merger(streams_of(dicts));
        ASSERT_TRUE(merger.reads_small_inputs_ahead());
        std::vector<std::string> keys;
        IoResult<bool> r;
        while ((r = merger.advance()) && *r) keys.push_back(str(merger.key()));
        ASSERT_FALSE(r.has_value()) << damaged_is_small;
        EXPECT_EQ(r.error().message(), "term dictionary: ordinal 7 past the 2 terms");
        // Read ahead, the damaged input fails before any term; as the large input it gives its sound 'a' first.
        EXPECT_EQ(keys, damaged_is_small ? std::vector<std::string>{} : std::vector<std::string>{"a"});
        EXPECT_FALSE(merger.advance().has_value()) << "the error stays";
    }
}

// Many sound inputs beside the damaged one: whether the walk is side by side or the heap, the bad ordinal ends it
// with its error and never as a quiet end with the damaged segment's terms missing.
TEST(TermMerger, ADamagedInputEndsTheSideBySideWalkAndTheHeapWithItsError) {
    const testing::Bytes image = two_terms_the_second_past_the_store();
    std::mt19937_64 rng(11);
    std::vector<std::string> terms;
    for (int i = 0; i < 5000; ++i) terms.push_back("k" + std::to_string(10000 + i));
    for (const std::size_t sound : {std::size_t{2}, kTermMergerMaxScannedInputs}) {
        std::vector<TermDictionary> dicts;
        for (std::size_t s = 0; s < sound; ++s) {
            dicts.push_back(open_typed(dictionary_bytes(terms, testing::back_to_back_infos(terms.size(), rng))));
        }
        dicts.push_back(open_typed(testing::slice_around_image(image, testing::back_to_back_infos(2, rng))));
        TermMerger merger(streams_of(dicts));
        ASSERT_FALSE(merger.reads_small_inputs_ahead());
        EXPECT_EQ(merger.uses_heap(), sound == kTermMergerMaxScannedInputs);
        std::size_t terms_seen = 0;
        IoResult<bool> r;
        while ((r = merger.advance()) && *r) ++terms_seen;
        ASSERT_FALSE(r.has_value()) << sound;
        EXPECT_EQ(r.error().message(), "term dictionary: ordinal 7 past the 2 terms");
        EXPECT_LE(terms_seen, 1u) << "'a' comes before every k and is the only term that can go out";
        EXPECT_FALSE(merger.advance().has_value()) << "the error stays";
    }
}

// The lists a segment merge writes ahead give what the transducers walked side by side give, term for term, in
// every shape of walk; a damaged list ends each walk with its error, never with a quiet end.
TEST(TermMerger, ListsWrittenAheadGiveWhatTheTransducersGive) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;  // terms per segment
        bool ahead;
        bool heap;
    };
    const std::vector<Case> cases = {
        {"one large, small ones read ahead", {200, 6000, 17, 0, 120}, true, false},
        {"several large ones side by side", {6000, 5000, 6500, 0, 5500}, false, false},
        {"the heap of many", std::vector<std::size_t>(kTermMergerMaxScannedInputs + 1, 300), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(std::hash<std::string>{}(c.name));
        std::vector<TermDictionary> dicts;
        for (const std::size_t size : c.sizes) {
            std::set<std::string> keys;
            while (keys.size() < size) {
                std::string k(rng() % 9, ' ');
                for (char& ch : k) ch = static_cast<char>(rng() % 3 == 0 ? 0xFF : 'a' + rng() % 4);
                keys.insert(k);
            }
            const std::vector<std::string> sorted(keys.begin(), keys.end());
            dicts.push_back(open_typed(dictionary_bytes(sorted, testing::back_to_back_infos(sorted.size(), rng))));
        }
        TermMerger from_streams(streams_of(dicts));
        auto [lists, stores] = lists_of(dicts);
        TermMerger from_lists(std::move(lists), std::move(stores));
        EXPECT_EQ(from_lists.reads_small_inputs_ahead(), c.ahead);
        EXPECT_EQ(from_lists.uses_heap(), c.heap);
        const Walk expected = walk(from_streams);
        ASSERT_FALSE(expected.error.has_value()) << *expected.error;
        const Walk got = walk(from_lists);
        EXPECT_EQ(got.terms.size(), expected.terms.size());
        EXPECT_TRUE(got == expected);

        auto [damaged_lists, damaged_stores] = lists_of(dicts, 2);
        TermMerger damaged(std::move(damaged_lists), std::move(damaged_stores));
        const Walk failed = walk(damaged);
        ASSERT_TRUE(failed.error.has_value());
        EXPECT_EQ(*failed.error, "term list: checksum mismatch at term " + std::to_string(c.sizes[2]));
        EXPECT_FALSE(damaged.advance().has_value()) << "the error stays";
    }
}

TEST(TermMerger, OverNoSegmentsEndsAtOnce) {
    TermMerger merger({});
    EXPECT_FALSE(merger.advance().value());
}

TEST(TermMerger, ADamagedSegmentIsAnErrorNotAnEarlyEnd) {
    // Segment 1 is the damaged dictionary; segment 0 is sound and longer.
    const testing::Bytes image = two_terms_the_second_past_the_store();
    std::mt19937_64 rng(4);
    std::vector<TermDictionary> dicts;
    dicts.push_back(open_typed(dictionary_bytes({"a", "c", "d"}, testing::back_to_back_infos(3, rng))));
    dicts.push_back(open_typed(testing::slice_around_image(image, testing::back_to_back_infos(2, rng))));
    TermMerger merger(streams_of(dicts));
    // The union reads one term ahead per stream: segment 1's bad 'b' is met while 'a' is being returned.
    std::vector<std::string> keys;
    IoResult<bool> r;
    while ((r = merger.advance()) && *r) keys.push_back(str(merger.key()));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "term dictionary: ordinal 7 past the 2 terms");
    EXPECT_LE(keys.size(), 1u);
    EXPECT_FALSE(merger.advance().has_value()) << "the error stays";
}

}  // namespace
}  // namespace fendra
