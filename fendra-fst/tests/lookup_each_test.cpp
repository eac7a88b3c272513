// One key looked up in many transducers at once answers, for each, exactly what its own lookup answers: values,
// absent keys and corruption errors alike.
#include "fendra-fst/src/raw/lookup_each.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "fendra-fst/tests/test_util.hpp"

namespace fendra::fst {
namespace {

using testing::Bytes;
using testing::Entries;
using testing::image_of;

// Keys over a small alphabet so that the sets share prefixes; one set also has a node with more than 32
// transitions (read through the node's input index) and one holds the empty key.
std::vector<Entries> entry_sets() {
    std::mt19937 rng(7);
    std::vector<Entries> sets;
    for (int s = 0; s < 5; ++s) {
        std::set<std::string> keys;
        const int n = 50 + 40 * s;
        while (static_cast<int>(keys.size()) < n) {
            std::string k;
            const int len = 1 + static_cast<int>(rng() % 9);
            for (int i = 0; i < len; ++i) k.push_back(static_cast<char>('a' + rng() % (s == 3 ? 60 : 4)));
            keys.insert(k);
        }
        if (s == 2) keys.insert("");
        Entries e;
        for (const std::string& k : keys) e.emplace_back(k, rng() % 100000);
        sets.push_back(std::move(e));
    }
    sets.push_back({});  // a transducer without keys
    return sets;
}

std::vector<std::string> probes(const std::vector<Entries>& sets) {
    std::vector<std::string> out = {"", "a", "zzzz", "\xff", std::string(40, 'a')};
    for (const Entries& e : sets) {
        for (std::size_t i = 0; i < e.size(); i += 7) {
            out.push_back(e[i].first);                   // held by this set, maybe by others
            out.push_back(e[i].first + "b");             // one byte longer
            if (!e[i].first.empty()) out.push_back(e[i].first.substr(0, e[i].first.size() - 1));  // a prefix
        }
    }
    return out;
}

void expect_same_as_one_by_one(const std::vector<Fst>& fsts, const std::vector<std::string>& keys) {
    std::vector<const Fst*> ptrs;
    for (const Fst& f : fsts) ptrs.push_back(&f);
    std::vector<LookupResult> out(fsts.size());
    for (const std::string& key : keys) {
        lookup_in_each(ptrs, as_bytes(key), out);
        for (std::size_t i = 0; i < fsts.size(); ++i) {
            EXPECT_EQ(out[i], fsts[i].lookup(as_bytes(key))) << "key '" << key << "' in transducer " << i;
        }
    }
}

TEST(FstLookupInEach, AnswersWhatEachLookupAnswers) {
    const std::vector<Entries> sets = entry_sets();
    std::vector<Fst> fsts;
    for (const Entries& e : sets) fsts.push_back(MUST(Fst::open(image_of(e))));
    ASSERT_TRUE(fsts[3].root().has_input_index());
    const std::vector<std::string> keys = probes(sets);
    expect_same_as_one_by_one(fsts, keys);
    // And the values are the built ones, so both cannot be wrong alike.
    std::vector<const Fst*> ptrs;
    for (const Fst& f : fsts) ptrs.push_back(&f);
    std::vector<LookupResult> out(fsts.size());
    for (std::size_t s = 0; s < sets.size(); ++s) {
        for (const auto& [key, value] : sets[s]) {
            lookup_in_each(ptrs, as_bytes(key), out);
            ASSERT_TRUE(out[s].has_value());
            EXPECT_EQ(*out[s], std::optional<Output>(value)) << key;
        }
    }
}

TEST(FstLookupInEach, ManyTransducersAndNone) {
    // More transducers than fit the inline walk slots, the same image several times over, and an empty list.
    const std::vector<Entries> sets = entry_sets();
    std::vector<Fst> fsts;
    for (int round = 0; round < 4; ++round)
        for (const Entries& e : sets) fsts.push_back(MUST(Fst::open(image_of(e))));
    ASSERT_GT(fsts.size(), 16u);
    expect_same_as_one_by_one(fsts, probes(sets));
    std::vector<LookupResult> none;
    lookup_in_each({}, as_bytes("a"), none);
    EXPECT_TRUE(none.empty());
}

TEST(FstLookupInEach, DamagedImagesGiveTheSameErrors) {
    // Each byte of one image flipped in turn, beside an intact one: the damaged walk reports what its own lookup
    // reports (a corruption error, an absent key or a value) and the intact one is not disturbed.
    Entries entries;
    for (int i = 0; i < 40; ++i) entries.emplace_back("k" + std::to_string(i * 7) + std::string(i % 3, 'z'), i * 37);
    std::ranges::sort(entries);
    const Bytes good = image_of(entries);
    std::vector<std::string> keys;
    for (const auto& [key, value] : entries) keys.push_back(key);
    keys.push_back("k");
    std::size_t errors = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        Bytes bad = good;
        bad[at] ^= 0x5A;
        auto damaged = Fst::open(bad);
        if (!damaged) continue;
        std::vector<Fst> fsts;
        fsts.push_back(MUST(Fst::open(good)));
        fsts.push_back(std::move(*damaged));
        expect_same_as_one_by_one(fsts, keys);
        for (const std::string& key : keys) errors += fsts[1].lookup(as_bytes(key)).has_value() ? 0 : 1;
    }
    EXPECT_GT(errors, 0u);  // the flips did reach the error path
}

}  // namespace
}  // namespace fendra::fst
