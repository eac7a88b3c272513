// Levenshtein automata: the documented fuzzy cases, then streams over a large term list against a brute-force
// edit distance for every distance, with and without transpositions, whole-word and prefix.
#include "fendra-fst/src/levenshtein.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <type_traits>

#include "fendra-fst/src/raw/stream.hpp"
#include "fendra-fst/tests/test_util.hpp"
#include "tests/comum/longo.hpp"

namespace fendra::fst {
namespace {

using testing::Entries;

// Restricted edit distance over scalar values: insert, delete, substitute and, when asked, swap an adjacent pair
// that is not edited again. Entry i of the result is the distance between the first i characters of a and all of b.
std::vector<unsigned> edit_distances(const std::u32string& a, const std::u32string& b, bool transposition) {
    std::vector<std::vector<unsigned>> d(a.size() + 1, std::vector<unsigned>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<unsigned>(i);
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<unsigned>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (transposition && i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    std::vector<unsigned> last(a.size() + 1);
    for (std::size_t i = 0; i <= a.size(); ++i) last[i] = d[i][b.size()];
    return last;
}

// The scalar values of the longest well-formed prefix of `s`, and whether all of `s` was well formed.
std::pair<std::u32string, bool> chars_of(const std::string& s) {
    std::size_t good = s.size();
    while (!is_valid_utf8(as_bytes(std::string_view(s).substr(0, good)))) --good;
    const auto cs = decode_utf8_lossy(s.substr(0, good));
    return {std::u32string(cs.begin(), cs.end()), good == s.size()};
}

// The distance the automaton must report for a candidate: the whole candidate's (a prefix automaton: the least over
// the prefixes of its well-formed part), when it is within d; none otherwise.
std::optional<unsigned> brute_distance(const std::string& word, const std::string& candidate, unsigned d,
                                       bool transposition, bool prefix) {
    const auto w = chars_of(word).first;
    const auto [c, valid] = chars_of(candidate);
    const std::vector<unsigned> by_prefix = edit_distances(c, w, transposition);
    const unsigned found = prefix ? std::ranges::min(by_prefix) : by_prefix.back();
    if ((!prefix && !valid) || found > d) return std::nullopt;
    return found;
}

bool brute_matches(const std::string& word, const std::string& candidate, unsigned d, bool transposition,
                   bool prefix) {
    return brute_distance(word, candidate, d, transposition, prefix).has_value();
}

TEST(LevenshteinDfa, FuzzyQueryCases) {
    struct Case {
        const char* word;
        unsigned d;
        bool transposition;
        bool prefix;
        const char* candidate;
        bool matches;
    };
    const Case cases[] = {
        {"cat", 1, false, false, "cat", true},     {"cat", 1, false, false, "cut", true},
        {"cat", 1, false, false, "cats", true},    {"cat", 1, false, false, "at", true},
        {"cat", 1, false, false, "dog", false},    {"cat", 1, true, false, "act", true},
        {"cat", 1, false, false, "act", false},    {"cat", 2, false, false, "act", true},
        {"cat", 0, false, true, "catalog", true},  {"cat", 0, false, true, "cas", false},
        {"cat", 0, false, false, "catalog", false}, {"", 0, false, false, "", true},
        {"", 1, false, false, "x", true},          {"", 1, false, false, "xy", false},
        {"ação", 1, false, false, "acão", true},   {"ação", 1, false, false, "açao", true},
        {"ação", 0, false, false, "acao", false},  {"日本", 1, false, false, "日", true},
        {"日本", 1, true, false, "本日", true},     {"日本", 1, false, false, "本日", false},
        {"ab", 2, false, false, "ab\xff", false},  {"ab", 0, false, true, "ab\xff", true},
        {"naïve", 1, false, false, "na\xc3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " ~ " + c.candidate + " d" + std::to_string(c.d) +
                     (c.transposition ? " t" : "") + (c.prefix ? " p" : ""));
        const LevenshteinAutomatonBuilder b(static_cast<std::uint8_t>(c.d), c.transposition);
        const LevenshteinDfa dfa = c.prefix ? b.build_prefix_dfa(c.word) : b.build_dfa(c.word);
        EXPECT_EQ(dfa.eval(c.candidate).exact, c.matches);
        EXPECT_EQ(brute_matches(c.word, c.candidate, c.d, c.transposition, c.prefix), c.matches);
    }
}

// The prefix automaton reports the least distance over the candidate's prefixes, not the distance of the first
// prefix that came within reach (which once read "cas" against "cas" as 1 because "ca" was within 1 already).
TEST(LevenshteinDfa, PrefixDistanceIsTheLeastOverPrefixes) {
    struct Case {
        const char* word;
        unsigned d;
        bool transposition;
        const char* candidate;
        std::optional<unsigned> distance;
    };
    const Case cases[] = {
        {"cas", 1, false, "cas", 0},       {"cas", 1, false, "ca", 1},        {"cas", 1, false, "casamento", 0},
        {"cas", 2, false, "c", 2},         {"cas", 2, false, "cas", 0},       {"cas", 2, false, "cbs", 1},
        {"cas", 2, false, "cbsx", 1},      {"casa", 2, true, "acsa", 1},      {"casa", 2, false, "acsa", 2},
        {"ação", 1, false, "açã", 1},      {"ação", 1, false, "açãoo", 0},    {"ação", 1, false, "aÃ", std::nullopt},
        {"cas", 1, false, "caÿ", 1},    {"cas", 1, false, "casÿ", 0},   {"cas", 1, false, "caÃ", 1},
        {"cas", 1, false, "caÃ§s", 1}, {"cas", 0, false, "xcas", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " ~ " + c.candidate + " d" + std::to_string(c.d));
        const LevenshteinAutomatonBuilder b(static_cast<std::uint8_t>(c.d), c.transposition);
        const LevenshteinDistance got = b.build_prefix_dfa(c.word).eval(c.candidate);
        EXPECT_EQ(got.exact, c.distance.has_value());
        if (c.distance) {
            EXPECT_EQ(got.value, *c.distance);
        }
        EXPECT_EQ(brute_distance(c.word, c.candidate, c.d, c.transposition, true), c.distance);
    }
}

TEST(LevenshteinDfa, DistancesAndDeadState) {
    const LevenshteinAutomatonBuilder b(2, false);
    const LevenshteinDfa dfa = b.build_dfa("kitten");
    EXPECT_EQ(dfa.eval("kitten"), (LevenshteinDistance{true, 0}));
    EXPECT_EQ(dfa.eval("sitten"), (LevenshteinDistance{true, 1}));
    EXPECT_EQ(dfa.eval("sittin"), (LevenshteinDistance{true, 2}));
    EXPECT_FALSE(dfa.eval("sitting").exact);
    // State 0 is dead: every byte keeps it there and it never matches.
    EXPECT_FALSE(dfa.distance(kDeadState).exact);
    for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(dfa.transition(kDeadState, static_cast<std::uint8_t>(v)), kDeadState);
    std::uint32_t s = dfa.initial_state();
    for (char ch : std::string("zzz")) s = dfa.transition(s, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(s, kDeadState);
}

// Counts the automaton steps a stream takes, to show that dead subtrees are skipped at their root. The stream keeps
// its own copy of the automaton, so the count lives behind a shared handle.
struct CountingAutomaton {
    using State = std::uint32_t;
    LevenshteinAutomaton inner;
    std::shared_ptr<std::size_t> steps = std::make_shared<std::size_t>(0);
    State start_state() const noexcept { return inner.start_state(); }
    State next_state(State s, std::uint8_t b) const noexcept {
        ++*steps;
        return inner.next_state(s, b);
    }
    bool is_match(State s) const noexcept { return inner.is_match(s); }
    bool can_match(State s) const noexcept { return inner.can_match(s); }
};

// A stream builder keeps its own automaton, so a temporary automaton is fine; a temporary transducer is refused at
// compile time, since the stream reads it in place.
static_assert(std::is_constructible_v<FstStreamBuilder<LevenshteinAutomaton>, const Fst&, LevenshteinAutomaton>);
static_assert(!std::is_constructible_v<FstStreamBuilder<LevenshteinAutomaton>, Fst&&, LevenshteinAutomaton>);
static_assert(!std::is_constructible_v<FstStreamBuilder<>, Fst&&>);

TEST(LevenshteinStream, TemporaryAutomatonOutlivesItsExpression) {
    const Fst fst = testing::fst_of({{"casa", 1}, {"cosa", 2}, {"mesa", 3}});
    // The usage the header shows: the automaton is built in the builder's own expression and gone after it.
    auto s = FstStreamBuilder<LevenshteinAutomaton>(
                 fst, LevenshteinAutomaton(std::make_shared<const LevenshteinDfa>(
                          LevenshteinAutomatonBuilder(1, false).build_dfa("casa"))))
                 .open();
    EXPECT_EQ(testing::drain(s), (Entries{{"casa", 1}, {"cosa", 2}}));
}

TEST(LevenshteinStream, DeadSubtreesAreNotVisited) {
    Entries e{{"cat", 1}};
    for (int i = 0; i < 500; ++i) e.emplace_back("zebra" + std::to_string(1000 + i), 2);
    const Fst fst = testing::fst_of(e);
    const LevenshteinAutomatonBuilder b(1, false);
    CountingAutomaton aut{LevenshteinAutomaton(std::make_shared<const LevenshteinDfa>(b.build_dfa("cat")))};
    auto s = FstStreamBuilder<CountingAutomaton>(fst, aut).open();
    EXPECT_EQ(testing::drain(s), (Entries{{"cat", 1}}));
    // "c", "a", "t" and the root's "z", then at most the second byte below "z" before the state dies.
    EXPECT_LE(*aut.steps, 6u);
}

std::string random_word(std::mt19937_64& rng) {
    static const std::vector<std::string> kChars = {"a", "b", "c", "e", "o", "r", "s", "t", "é", "ç", "ã", "日", "😀"};
    std::string w;
    const std::size_t len = rng() % 7;
    for (std::size_t i = 0; i < len; ++i) w += kChars[rng() % kChars.size()];
    return w;
}

// A word with up to three random character edits, so that many terms lie near the query words.
std::string mutate(std::mt19937_64& rng, const std::string& word) {
    static const std::vector<char32_t> kChars = {U'a', U'b', U'c', U's', U't', U'é', U'ç', U'日', U'😀'};
    const auto cs = decode_utf8_lossy(word);
    std::u32string w(cs.begin(), cs.end());
    const int edits = static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = w.empty() ? 0 : rng() % (w.size() + 1);
        switch (rng() % 4) {
        case 0: w.insert(w.begin() + static_cast<std::ptrdiff_t>(at), kChars[rng() % kChars.size()]); break;
        case 1: if (at < w.size()) w.erase(at, 1); break;
        case 2: if (at < w.size()) w[at] = kChars[rng() % kChars.size()]; break;
        default: if (at + 1 < w.size()) std::swap(w[at], w[at + 1]); break;
        }
    }
    std::string out;
    for (char32_t c : w) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    if (rng() % 50 == 0) out += rng() % 2 ? "\xff" : "\xc3";  // a few keys that are not UTF-8
    return out;
}

// Every query, distance and form over a dictionary of 2,000 terms in the long run (QEL_TESTES_LONGOS=1) and of 600 in
// the ordinary one, where half the terms still lie within a few edits of the queries (some thirty each) and some are
// not UTF-8.
TEST(LevenshteinStream, AgreesWithBruteForce) {
    std::mt19937_64 rng(7);
    const std::vector<std::string> queries = {"", "a", "cat", "casa", "ação", "日本", "😀a", "street", "ab😀ç"};
    std::set<std::string> terms;
    const std::size_t num_terms = qel::testes::rodadas<std::size_t>(600, 2000);
    while (terms.size() < num_terms) {
        terms.insert(rng() % 2 ? random_word(rng) : mutate(rng, queries[rng() % queries.size()]));
    }
    Entries entries;
    Output i = 0;
    for (const std::string& t : terms) entries.emplace_back(t, i++);
    const Fst fst = testing::fst_of(entries);

    for (const std::string& q : queries) {
        for (std::uint8_t d = 0; d <= kMaxLevenshteinDistance; ++d) {
            for (const bool transposition : {false, true}) {
                for (const bool prefix : {false, true}) {
                    SCOPED_TRACE(q + " d" + std::to_string(d) + (transposition ? " t" : "") + (prefix ? " p" : ""));
                    Entries expected;
                    for (const auto& [t, out] : entries) {
                        if (brute_matches(q, t, d, transposition, prefix)) expected.emplace_back(t, out);
                    }
                    const LevenshteinAutomatonBuilder b(d, transposition);
                    const LevenshteinAutomaton aut(
                        std::make_shared<const LevenshteinDfa>(prefix ? b.build_prefix_dfa(q) : b.build_dfa(q)));
                    auto up = FstStreamBuilder<LevenshteinAutomaton>(fst, aut).open();
                    ASSERT_EQ(testing::drain(up), expected);
                    // Every accepted key reports the exact distance of the brute force.
                    for (const auto& [t, out] : expected) {
                        const LevenshteinDistance got = aut.dfa().eval(t);
                        ASSERT_EQ(std::optional<unsigned>(got.value),
                                  brute_distance(q, t, d, transposition, prefix)) << t;
                    }
                    std::ranges::reverse(expected);
                    auto down = FstStreamBuilder<LevenshteinAutomaton>(fst, aut).descending().open();
                    ASSERT_EQ(testing::drain(down), expected);
                }
            }
        }
    }
}

TEST(LevenshteinStream, BoundedToAPathPrefix) {
    // A JSON-style path prefix as lower bound and the first string past it as upper bound: only keys under the
    // path are considered, and the stream ends at the first key past it.
    using namespace std::string_literals;
    const Fst fst = testing::fst_of({{"a\0cat"s, 1}, {"b\0bat"s, 2}, {"b\0cat"s, 3}, {"b\0cot"s, 4}, {"c\0cat"s, 5}});
    const LevenshteinAutomatonBuilder b(1, false);
    const LevenshteinAutomaton aut(std::make_shared<const LevenshteinDfa>(b.build_dfa(std::string("b\0cat", 5))));
    auto s = FstStreamBuilder<LevenshteinAutomaton>(fst, aut)
                 .ge(std::string_view("b\0", 2))
                 .lt(std::string_view("b\x01", 2))
                 .open();
    EXPECT_EQ(testing::drain(s), (Entries{{std::string("b\0bat", 5), 2}, {std::string("b\0cat", 5), 3},
                                          {std::string("b\0cot", 5), 4}}));
}

}  // namespace
}  // namespace fendra::fst
