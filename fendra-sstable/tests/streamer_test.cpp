/*
 * Tests streams over key ranges, with and without an automaton choosing keys, against a plain
 * filter over the whole model. The fixture builds one table of random keys for its suite, and the
 * tests only read it. A range is set on a builder, turned into a stream and drained; the result
 * must hold the same keys, values and table positions as the filtered model. Further tests look at
 * which blocks a range or a limit reads, and at the error a damaged block leaves behind.
 */
#include "fendra-sstable/src/streamer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "fendra-fst/src/levenshtein.hpp"
#include "fendra-fst/src/term_set.hpp"
#include "fendra-sstable/src/dictionary.hpp"
#include "fendra-sstable/tests/table_fixture.hpp"
#include "tests/comum/longo.hpp"

namespace fendra::sstable {
namespace {

using testing::build_table;
using testing::Bytes;
using testing::bytes_of;
using testing::text_of;
using Entry = std::tuple<std::string, std::uint64_t, ByteRange>;

// Collects everything a stream yields, then calls advance() once more, because a finished stream
// must not start again or step past its end.
template <typename Stream>
std::vector<Entry> drain(Stream& stream) {
    std::vector<Entry> out;
    while (stream.advance()) out.emplace_back(text_of(stream.key()), stream.term_ordinal(), stream.value());
    // The text after << is evaluated only when the check fails, so the error is not dereferenced
    // while absent.
    EXPECT_FALSE(stream.error().has_value()) << stream.error()->display();
    EXPECT_FALSE(stream.advance()) << "a finished stream stays finished";
    return out;
}

// The model's entries within the bounds that `accept` takes, with their positions in the whole model.
template <typename Accept>
std::vector<Entry> expected_of(const std::map<std::string, ByteRange>& model, const KeyBound& lower,
                               const KeyBound& upper, Accept accept) {
    std::vector<Entry> out;
    std::uint64_t ordinal = 0;
    for (const auto& [key, value] : model) {
        if (lower.admits_from_below(bytes_of(key)) && !upper.exceeded_by(bytes_of(key)) && accept(key))
            out.emplace_back(key, ordinal, value);
        // Rejected keys count too: a stream that begins in mid-table reports positions in the
        // table, not in its own output.
        ++ordinal;
    }
    return out;
}

class Streams : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the 20000 keys are built a single time.
    // Tests must leave both objects unchanged, since later ones use them.
    static void SetUpTestSuite() {
        s_model = new std::map<std::string, ByteRange>(testing::random_model(41, 20000));
        s_dict = new Dictionary<RangeValueReader>(
            MUST(Dictionary<RangeValueReader>::from_bytes(build_table<RangeValueWriter>(*s_model))));
    }
    static void TearDownTestSuite() {
        delete s_dict;
        delete s_model;
    }
    static inline std::map<std::string, ByteRange>* s_model = nullptr;
    static inline Dictionary<RangeValueReader>* s_dict = nullptr;
};

TEST_F(Streams, BoundedRangesYieldTheModelsKeysWithTheirTablePositions) {
    // With few blocks a range could hardly skip any, and finding the right starting block would go
    // untested.
    ASSERT_GT(s_dict->table().index().block_count(), 10u);
    std::vector<std::string> keys;
    for (const auto& entry : *s_model) keys.push_back(entry.first);
    std::mt19937 rng(43);
    // Bounds on present keys, on absent keys just after present ones, on the extremes, and unbounded.
    constexpr unsigned kBoundKinds = 6;
    // The kinds are numbered so that both callers below can pick one. The default kind is an
    // extreme: an included empty key, which admits every key from below, or four 0xFF bytes.
    auto bound_of = [&](unsigned kind, const std::string& key) {
        switch (kind) {
        case 0: return KeyBound::unbounded();
        case 1: return KeyBound::included(bytes_of(key));
        case 2: return KeyBound::excluded(bytes_of(key));
        case 3: return KeyBound::included(bytes_of(key + '\x01'));
        case 4: return KeyBound::excluded(bytes_of(key + "\xFF\xFF"));
        default: return KeyBound::included(bytes_of(std::string(rng() % 2 ? "" : "\xFF\xFF\xFF\xFF")));
        }
    };
    auto random_bound = [&]() {
        const std::string& key = keys[rng() % keys.size()];
        return bound_of(rng() % kBoundKinds, key);
    };
    // The long run (QEL_TESTES_LONGOS=1) draws 150 pairs of bounds; the ordinary run takes each pairing of a lower
    // and an upper kind once, on random keys.
    const bool long_run = qel::testes::testes_longos();
    const int rounds = long_run ? 150 : static_cast<int>(kBoundKinds * kBoundKinds);
    for (int round = 0; round < rounds; ++round) {
        // round / 6 is the lower kind and round % 6 the upper, so 36 rounds cover each pairing;
        // round 8 is lower kind 1 with upper kind 2. The two keys are drawn separately, so the
        // lower bound may sort above the upper one, and both results must then be empty.
        KeyBound lower = long_run ? random_bound() : bound_of(round / kBoundKinds, keys[rng() % keys.size()]);
        KeyBound upper = long_run ? random_bound() : bound_of(round % kBoundKinds, keys[rng() % keys.size()]);
        SCOPED_TRACE("round " + std::to_string(round));
        auto stream = MUST(s_dict->range().lower(lower).upper(upper).into_stream());
        const auto got = drain(stream);
        ASSERT_EQ(got, expected_of(*s_model, lower, upper, [](const std::string&) { return true; }));
    }
}

TEST_F(Streams, EdgesOfTheRange) {
    struct Case {
        const char* name;
        KeyBound lower;
        KeyBound upper;
    };
    const std::string last = s_model->rbegin()->first;
    const std::string first = s_model->begin()->first;
    // Crossed or empty bounds are legal input: they yield no keys and no error.
    const Case cases[] = {
        {"lower bound above every key: empty region", KeyBound::excluded(bytes_of(last)), KeyBound::unbounded()},
        {"lower above upper", KeyBound::included(bytes_of(last)), KeyBound::excluded(bytes_of(first))},
        {"exactly the last key", KeyBound::included(bytes_of(last)), KeyBound::included(bytes_of(last))},
        {"exactly the first key", KeyBound::included(bytes_of(first)), KeyBound::included(bytes_of(first))},
        {"empty exclusive range", KeyBound::included(bytes_of(first)), KeyBound::excluded(bytes_of(first))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = MUST(s_dict->range().lower(c.lower).upper(c.upper).into_stream());
        EXPECT_EQ(drain(stream), expected_of(*s_model, c.lower, c.upper, [](const std::string&) { return true; }));
    }
    // Adding a zero byte gives the smallest string above the last key, so no block can hold a
    // match; the region is empty rather than an error.
    auto region = MUST(s_dict->table().file_slice_for_range(KeyBound::included(bytes_of(last + '\0')),
                                                             KeyBound::unbounded(), std::nullopt));
    EXPECT_TRUE(region.is_empty());
}

TEST_F(Streams, BoundsNarrowTheBlocksRead) {
    const auto& table = s_dict->table();
    const auto whole = MUST(table.file_slice_for_range(KeyBound::unbounded(), KeyBound::unbounded(), std::nullopt));
    EXPECT_EQ(whole.len(), table.data().len());
    auto it = s_model->begin();
    std::advance(it, s_model->size() / 2);
    // The same key serves as both ends, taken from the middle of the model so that blocks lie on
    // either side of it.
    const auto one = MUST(table.file_slice_for_range(KeyBound::included(bytes_of(it->first)),
                                                     KeyBound::included(bytes_of(it->first)), std::nullopt));
    // A single key's range is its block: one block's bytes.
    const auto block = MUST(table.index().get_block_with_key(bytes_of(it->first)));
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(one.len(), block->range.end - block->range.start);
}

TEST_F(Streams, LimitReadsFewerBlocksButKeepsTheFirstKeys) {
    std::vector<std::string> keys;
    for (const auto& entry : *s_model) keys.push_back(entry.first);
    for (std::uint64_t limit : {1u, 10u, 500u, 3000u}) {
        for (std::size_t from : {std::size_t{0}, keys.size() / 3}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + " from " + std::to_string(from));
            auto builder = s_dict->range();
            if (from > 0) builder.ge(bytes_of(keys[from]));
            builder.limit(limit);
            auto stream = MUST(builder.into_stream());
            const auto got = drain(stream);
            // The limit decides how many blocks are read, not where the stream stops, so the
            // stream may run past it to the end of the last block read. The limits here are
            // smaller than the number of keys left from the start, so at least that many must
            // come.
            ASSERT_GE(got.size(), limit);
            EXPECT_LT(got.size(), keys.size() - from) << "a limit reads only some blocks";
            for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(std::get<0>(got[i]), keys[from + i]);
        }
    }
}

TEST_F(Streams, AutomataSelectKeysWithinTheBounds) {
    std::vector<std::string> keys;
    for (const auto& entry : *s_model) keys.push_back(entry.first);
    // A term set of some present keys and some absent ones.
    std::vector<std::string> wanted;
    for (std::size_t i = 0; i < keys.size(); i += 97) wanted.push_back(keys[i]);
    for (std::size_t i = 5; i < keys.size(); i += 301) wanted.push_back(keys[i] + '\x01');
    // Binary search in in_set needs this order, and the set is built from the same sorted, unique
    // list. The spans taken below view these strings, so the vector must not change afterwards.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<std::span<const std::uint8_t>> wanted_bytes;
    for (const auto& w : wanted) wanted_bytes.push_back(bytes_of(w));
    auto set = std::make_shared<const fst::Fst>(MUST(fst::term_set_build_fst(wanted_bytes)));
    auto in_set = [&](const std::string& key) { return std::binary_search(wanted.begin(), wanted.end(), key); };
    const KeyBound lower = KeyBound::included(bytes_of(keys[keys.size() / 4]));
    const KeyBound upper = KeyBound::excluded(bytes_of(keys[3 * keys.size() / 4]));
    {
        auto stream = MUST(s_dict->search(fst::FstSetAutomaton(set)).lower(lower).upper(upper).into_stream());
        const auto got = drain(stream);
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(got, expected_of(*s_model, lower, upper, in_set));
    }
    // Keys within one edit of "pppppppppppppppppppp" (the model's shared 20-byte stem).
    const std::string target(20, 'p');
    fst::LevenshteinAutomaton lev(
        std::make_shared<const fst::LevenshteinDfa>(fst::LevenshteinAutomatonBuilder(1, true).build_dfa(target)));
    // Feeds the key to the automaton byte by byte without the table, so the comparison tests how
    // the stream selects and skips, not the automaton's own verdicts. unsigned char keeps bytes of
    // 0x80 and above from turning negative.
    auto near = [&](const std::string& key) {
        fst::LevenshteinAutomaton::State s = lev.start_state();
        for (unsigned char b : key) s = lev.next_state(s, b);
        return lev.is_match(s);
    };
    auto stream = MUST(s_dict->search(lev).into_stream());
    const auto got = drain(stream);
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got, expected_of(*s_model, KeyBound::unbounded(), KeyBound::unbounded(), near));
}

TEST(StreamErrors, ADamagedBlockEndsTheStreamWithAnError) {
    const auto model = testing::random_model(47, 6000);
    const Bytes good = build_table<RangeValueWriter>(model);
    const auto dict = MUST(Dictionary<RangeValueReader>::from_bytes(good));
    // The damage goes into the third block, so good blocks come before it and at least one after
    // it.
    ASSERT_GT(dict.table().index().block_count(), 3u);
    const BlockAddr third = *dict.table().index().get_block(2);
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    // Offsets count from the block's start: 3 is the top byte of the length, so flipping 0x40
    // there adds 2^30 to it; 5 is the first payload byte, and 12 lies further inside.
    const Case cases[] = {
        {"block length past the data", third.range.start + 3, 0x40},
        {"compressed payload damaged", third.range.start + 12, 0x00},
        {"key record damaged", third.range.start + 5, 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        // XOR with 0 would change nothing, so 0 stands for inverting the whole byte.
        bytes[c.at] ^= c.value == 0 ? 0xFF : c.value;
        // Opening still succeeds, since the index and footer are untouched; the damage shows once
        // the stream gets to the block.
        auto damaged = MUST(Dictionary<RangeValueReader>::from_bytes(bytes));
        auto stream = MUST(damaged.stream());
        std::size_t seen = 0;
        while (stream.advance()) ++seen;
        EXPECT_TRUE(stream.error().has_value()) << "after " << seen << " keys of " << model.size();
        // Keys from the blocks ahead of the damage may still come out, but the full count would
        // mean it was missed.
        EXPECT_LT(seen, model.size());
    }
}

TEST(StreamErrors, EmptyTableYieldsNothing) {
    const auto dict = MUST(
        Dictionary<VoidValueReader>::from_bytes(build_table<VoidValueWriter>(std::map<std::string, NoValue>{})));
    EXPECT_EQ(dict.num_terms(), 0u);
    auto stream = MUST(dict.stream());
    // An empty table ends at once and without an error, unlike the damaged ones above.
    EXPECT_FALSE(stream.advance());
    EXPECT_FALSE(stream.error().has_value());
}

}  // namespace
}  // namespace fendra::sstable
