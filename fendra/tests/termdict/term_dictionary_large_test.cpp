// A large dictionary against a sorted-vector model: every term and every ordinal looked up, random ranges streamed
// both ways; and three dictionaries sharing half as many terms merged. A million terms in the long run
// (QEL_TESTES_LONGOS=1); the ordinary run's 200,000 still fill hundreds of term-info blocks of 256 terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>

#include "fendra/src/termdict/term_dictionary.hpp"
#include "fendra/src/termdict/term_merger.hpp"
#include "fendra/tests/termdict/termdict_test_util.hpp"
#include "tests/comum/longo.hpp"

namespace fendra {
namespace {


const std::size_t kTerms = qel::testes::rodadas<std::size_t>(200'000, 1'000'000);

// Distinct terms in increasing order, made in order (sorting a million strings would cost more than the checks):
// each term keeps a random prefix of the one before and raises the byte after it, or extends it. Prefixes are
// shared the way an index's are; bytes are mostly lower-case letters, with some UTF-8 and a few 0x00 and 0xFF;
// lengths run to 16. The first term is the empty key.
std::vector<std::string> make_terms(std::size_t n, std::uint64_t seed) {
    constexpr std::size_t kMaxLen = 16;
    std::mt19937_64 rng(seed);
    const auto random_byte = [&] {
        const auto r = rng() % 64;
        if (r == 0) return std::uint8_t{0x00};
        if (r == 1) return std::uint8_t{0xFF};
        if (r < 6) return static_cast<std::uint8_t>(0xC3);  // the lead byte of most accented letters
        if (r < 10) return static_cast<std::uint8_t>(0xA0 + rng() % 32);
        return static_cast<std::uint8_t>('a' + rng() % 26);
    };
    std::vector<std::string> terms;
    terms.reserve(n);
    std::string t;
    terms.push_back(t);
    while (terms.size() < n) {
        std::size_t keep = t.size() - std::min<std::size_t>(t.size(), rng() % 4);
        if (keep == t.size() && t.size() + 1 > kMaxLen) --keep;
        // Raise a byte that can still grow; with none left at or below `keep`, extend instead.
        while (keep < t.size() && static_cast<std::uint8_t>(t[keep]) == 0xFF) {
            if (keep == 0) {
                keep = t.size();
                break;
            }
            --keep;
        }
        if (keep < t.size()) {
            const auto b = static_cast<std::uint8_t>(t[keep]);
            const auto step = static_cast<std::uint8_t>(1 + rng() % std::min<unsigned>(3, 0xFF - b));
            t.resize(keep + 1);
            t[keep] = static_cast<char>(b + step);
        }
        for (std::size_t extra = (keep == t.size() ? 1 : 0) + rng() % 4; extra-- > 0 && t.size() < kMaxLen;) {
            t.push_back(static_cast<char>(random_byte()));
        }
        terms.push_back(t);
    }
    return terms;
}

// A bound key near a random term: the term itself, a key just past it, or one just before it (absent ones).
std::string near(const std::vector<std::string>& terms, std::size_t i, std::mt19937_64& rng) {
    std::string k = terms[i];
    switch (rng() % 3) {
    case 0: break;
    case 1: k.push_back('\0'); break;
    default:
        if (!k.empty()) k.pop_back();
    }
    return k;
}

bool same(std::span<const std::uint8_t> a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](std::uint8_t x, char y) {
               return x == static_cast<std::uint8_t>(y);
           });
}

// Counts disagreements with the model and keeps the first, so that a million checks cost one assertion each.
class Disagreements {
public:
    void check(bool agrees, std::size_t at, const char* what) {
        if (!agrees && m_count++ == 0) {
            m_at = at;
            m_what = what;
        }
    }
    [[nodiscard]] std::size_t count() const { return m_count; }
    friend std::ostream& operator<<(std::ostream& os, const Disagreements& d) {
        return os << d.m_count << " disagreements, the first at " << d.m_at << ": " << d.m_what;
    }

private:
    std::size_t m_count = 0;
    std::size_t m_at = 0;
    const char* m_what = "";
};

TEST(TermDictionaryLarge, AMillionTermsLookedUpAndStreamed) {
    const auto terms = make_terms(kTerms, 77);
    ASSERT_TRUE(std::ranges::adjacent_find(terms, std::ranges::greater_equal{}) == terms.end());
    std::mt19937_64 rng(78);
    const auto infos = testing::back_to_back_infos(terms.size(), rng);
    const TermDictionary dict = testing::open_typed(testing::dictionary_bytes(terms, infos));
    ASSERT_EQ(dict.num_terms(), kTerms);

    Disagreements lookups;
    std::vector<std::uint8_t> term;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const auto info = dict.get(terms[i]);
        lookups.check(info.has_value() && *info == infos[i], i, "term to TermInfo");
        const auto found = dict.ord_to_term(i, term);
        lookups.check(found.has_value() && *found && same(term, terms[i]), i, "ordinal to term");
    }
    EXPECT_EQ(lookups.count(), 0u) << lookups;
    // Absent keys between neighbours: a term with a byte appended, unless the next term is exactly that.
    for (std::size_t i = 0; i + 1 < terms.size(); i += 997) {
        const std::string absent = terms[i] + std::string(1, '\0');
        if (absent != terms[i + 1]) {
            ASSERT_EQ(dict.term_ord(absent).value(), std::nullopt) << i;
        }
    }

    // The whole dictionary in order, with ordinals and TermInfos.
    {
        Disagreements stream;
        auto s = dict.range().into_stream();
        std::size_t i = 0;
        while (MUST(s.advance()) && i < terms.size()) {
            stream.check(s.term_ord() == i && same(s.key(), terms[i]) && s.value() == infos[i], i, "full stream");
            ++i;
        }
        EXPECT_EQ(stream.count(), 0u) << stream;
        EXPECT_EQ(i, terms.size());
        EXPECT_FALSE(MUST(s.advance()));
    }

    // Random ranges of up to two thousand terms, every bound kind, both directions. A descending stream walks on to
    // the smallest term before it ends, so its ranges stay near the start.
    Disagreements ranges;
    for (std::size_t round = 0; round < 200; ++round) {
        const bool descending = round % 10 == 0;
        const std::size_t a = rng() % (descending ? 20'000 : terms.size());
        const std::size_t b = std::min(terms.size() - 1, a + rng() % 2000);
        const std::string lo = near(terms, a, rng), hi = near(terms, b, rng);
        const bool lo_inclusive = rng() % 2, hi_inclusive = rng() % 2;
        auto builder = dict.range();
        lo_inclusive ? builder.ge(lo) : builder.gt(lo);
        hi_inclusive ? builder.le(hi) : builder.lt(hi);
        builder.descending(descending);
        const auto first = lo_inclusive ? std::ranges::lower_bound(terms, lo) : std::ranges::upper_bound(terms, lo);
        const auto last = hi_inclusive ? std::ranges::upper_bound(terms, hi) : std::ranges::lower_bound(terms, hi);
        std::vector<std::size_t> expected;
        for (auto it = first; it < last; ++it) expected.push_back(static_cast<std::size_t>(it - terms.begin()));
        if (descending) std::ranges::reverse(expected);
        auto s = builder.into_stream();
        std::size_t k = 0;
        while (MUST(s.advance()) && k <= expected.size()) {
            ranges.check(k < expected.size() && s.term_ord() == expected[k] && same(s.key(), terms[expected[k]]),
                         round, "a range term");
            ++k;
        }
        ranges.check(k == expected.size(), round, "the range's length");
    }
    EXPECT_EQ(ranges.count(), 0u) << ranges;
}

TEST(TermDictionaryLarge, ThreeDictionariesMerged) {
    // Half as many terms spread over the three: the union and its heap are what is tested, at a size that keeps
    // the test quick under the sanitizers.
    const auto universe = make_terms(kTerms / 2, 91);
    std::mt19937_64 rng(92);
    // Each term lands in a random non-empty set of the three segments.
    std::vector<std::vector<std::string>> terms(3);
    std::vector<std::uint8_t> membership(universe.size());
    for (std::size_t i = 0; i < universe.size(); ++i) {
        membership[i] = static_cast<std::uint8_t>(1 + rng() % 7);
        for (std::size_t s = 0; s < 3; ++s) {
            if (membership[i] & (1u << s)) terms[s].push_back(universe[i]);
        }
    }
    std::vector<std::vector<TermInfo>> infos;
    std::vector<TermDictionary> dicts;
    for (std::size_t s = 0; s < 3; ++s) {
        infos.push_back(testing::back_to_back_infos(terms[s].size(), rng));
        dicts.push_back(testing::open_typed(testing::dictionary_bytes(terms[s], infos[s])));
    }
    std::vector<TermStreamer<fst::MatchAllAutomaton>> streams;
    for (const auto& d : dicts) streams.push_back(d.range().into_stream());
    TermMerger merger(std::move(streams));

    Disagreements merged;
    std::array<std::uint64_t, 3> next_ord{};
    std::size_t i = 0;
    while (MUST(merger.advance()) && i < universe.size()) {
        merged.check(same(merger.key(), universe[i]), i, "key");
        const auto matches = merger.matching_segments();
        std::size_t k = 0;
        for (std::size_t s = 0; s < 3; ++s) {
            if (!(membership[i] & (1u << s))) continue;
            merged.check(k < matches.size() && matches[k] == TermMatch{s, next_ord[s]++}, i, "matches");
            ++k;
        }
        merged.check(k == matches.size(), i, "a segment too many");
        if (i % 4099 == 0) {
            for (const TermMatch& m : matches) {
                const auto info = merger.term_info(m);
                merged.check(info.has_value() && *info == infos[m.segment_ord][m.term_ord], i, "TermInfo");
            }
        }
        ++i;
    }
    EXPECT_EQ(merged.count(), 0u) << merged;
    EXPECT_FALSE(MUST(merger.advance()));
    EXPECT_EQ(i, universe.size());
    for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(next_ord[s], terms[s].size());
}

}  // namespace
}  // namespace fendra
