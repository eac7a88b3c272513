// The reverse lookup, output to key, over transducers whose outputs are the keys' ranks.
#include "fendra-fst/src/raw/key_for_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fendra-fst/tests/test_util.hpp"

namespace fendra::fst {
namespace {

using testing::Entries;
using testing::fst_of;
using testing::str;

// Gives each key its index as output. That is its rank only if the keys arrive sorted and without
// duplicates, which the caller must ensure.
Entries ranked(std::vector<std::string> keys) {
    Entries e;
    for (std::size_t i = 0; i < keys.size(); ++i) e.emplace_back(std::move(keys[i]), i);
    return e;
}

TEST(FstKeyForOutput, EveryRankGivesItsKeyAndNothingPastTheEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"one key", {"a"}},
        {"only the empty key", {""}},                                    // boundary: a 32-byte image, root 0
        {"the empty key first", {"", "a", "b"}},
        {"keys that extend each other", {"a", "ab", "abc", "abcd", "b"}},  // final nodes with transitions
        {"high bytes", {std::string("\x00", 1), "\x7f", "\x80\xff", "\xff", "\xff\xff"}},
        {"shared suffixes", {"ação", "canção", "razão", "ração"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fst fst = fst_of(ranked(c.keys));
        // Starts non-empty and is reused for every lookup, so a lookup that appended to the buffer
        // or left old bytes in it would fail, most plainly for the empty key.
        std::vector<std::uint8_t> key{'x'};
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            ASSERT_TRUE(fst_key_for_output(fst, i, key).value()) << i;
            EXPECT_EQ(str(key), c.keys[i]);
        }
        // Ranks end at size - 1: three keys have outputs 0, 1 and 2, so 3 is the first that must
        // find nothing.
        EXPECT_FALSE(fst_key_for_output(fst, c.keys.size(), key).value());
        EXPECT_FALSE(fst_key_for_output(fst, ~Output{0}, key).value());
    }
}

TEST(FstKeyForOutput, OutputsWithGapsFindOnlyTheStoredOnes) {
    const Fst fst = fst_of({{"a", 0}, {"ab", 5}, {"b", 9}, {"c", 10}});
    struct Case {
        Output output;
        std::optional<std::string> key;
    };
    // Output 6 lies between "ab" (5) and "b" (9): the nearest smaller output must not be accepted
    // in its place.
    const Case cases[] = {{0, "a"}, {1, std::nullopt}, {4, std::nullopt}, {5, "ab"}, {6, std::nullopt},
                          {9, "b"}, {10, "c"},         {11, std::nullopt}};
    std::vector<std::uint8_t> key;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const bool found = fst_key_for_output(fst, c.output, key).value();
        EXPECT_EQ(found, c.key.has_value());
        // The buffer is compared only after a hit; its content after a miss is not checked.
        if (c.key) {
            EXPECT_EQ(str(key), *c.key);
        }
    }
}

TEST(FstKeyForOutput, AgreesWithTheSortedKeysOfRandomSets) {
    // The fixed seed gives the same key sets on every run, so a failure can be repeated.
    std::mt19937_64 rng(42);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> keys;
        const std::size_t n = 1 + rng() % 6000;
        for (std::size_t i = 0; i < n; ++i) {
            std::string k(rng() % 12, '\0');
            // A small alphabet makes long shared prefixes; a few high bytes reach the explicit-input forms.
            for (char& ch : k) ch = static_cast<char>(rng() % 9 == 0 ? 0xC0 + rng() % 64 : 'a' + rng() % 4);
            keys.push_back(std::move(k));
        }
        // std::string compares bytes as unsigned, so 0xC0 and above sort after the letters, as the
        // builder requires.
        std::ranges::sort(keys);
        // unique removes only neighbouring duplicates, so it depends on the sort; a repeated key
        // would be refused by the builder.
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        const Fst fst = fst_of(ranked(keys));
        std::vector<std::uint8_t> key;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ASSERT_TRUE(fst_key_for_output(fst, i, key).value()) << i;
            ASSERT_EQ(str(key), keys[i]) << i;
        }
    }
}

}  // namespace
}  // namespace fendra::fst
