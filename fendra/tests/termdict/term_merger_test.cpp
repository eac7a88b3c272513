// The k-way merge of term dictionaries: matches in segment order, and a damaged segment as an error.
#include "fendra/src/termdict/term_merger.hpp"

#include <gtest/gtest.h>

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

TEST(TermMerger, OverNoSegmentsEndsAtOnce) {
    TermMerger merger({});
    EXPECT_FALSE(merger.advance().value());
}

TEST(TermMerger, ADamagedSegmentIsAnErrorNotAnEarlyEnd) {
    // Segment 1's transducer gives 'b' the ordinal 7 in a store of two terms; segment 0 is sound and longer.
    testing::Bytes image;
    testing::put_le(image, 2, 8);
    testing::put_le(image, 0, 8);
    for (const std::uint8_t x : {0x07, 0x00, 0x00, 0x00, 0x62, 0x61, 0x11, 0x02}) image.push_back(x);
    testing::put_le(image, 2, 8);
    testing::put_le(image, 23, 8);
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
