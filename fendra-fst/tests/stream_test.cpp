// Lookups and ordered streams: the documented edge cases, then agreement with std::map over random key sets.
#include "fendra-fst/src/raw/stream.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "fendra-fst/tests/test_util.hpp"

namespace fendra::fst {
namespace {

using testing::drain;
using testing::Entries;
using testing::fst_of;

// Numbers the keys from 10 in the order listed, so "a", "ab" get 10 and 11 and a swapped output
// shows. List the keys in byte order; as C strings they cannot hold a zero byte.
Entries keys(std::initializer_list<const char*> ks) {
    Entries e;
    Output i = 10;
    for (const char* k : ks) e.emplace_back(k, i++);
    return e;
}

std::vector<std::string> names(const Entries& e) {
    std::vector<std::string> out;
    for (const auto& [k, v] : e) out.push_back(k);
    return out;
}

struct StreamRange {
    KeyBound lower;
    KeyBound upper;
};

TEST(FstStream, BoundsEdgeCases) {
    using V = std::vector<std::string>;
    const auto inc = [](const char* k) { return KeyBound::included(std::string_view(k)); };
    const auto exc = [](const char* k) { return KeyBound::excluded(std::string_view(k)); };
    // A default KeyBound leaves its side open.
    const KeyBound none;
    struct Case {
        const char* name;
        Entries entries;
        KeyBound lower, upper;
        bool descending;
        V expected;
    };
    const Entries abcb = keys({"a", "ab", "abc", "b"});
    const Entries with_empty = keys({"", "a", "ab", "abc", "b"});
    // The empty key sorts before all others, so "lt empty" admits nothing. For "ge abz" the path
    // a, b exists but has no z; "abc" is below the bound, so the stream must back up and go on
    // with "b". A bound longer than the path works alike: "ab" is a prefix of "abcd" and therefore
    // smaller. The 0xFF cases need bytes compared as unsigned, since a signed comparison would put
    // them first.
    const Case cases[] = {
        {"only the empty key", keys({""}), none, none, false, {""}},
        {"only the empty key, descending", keys({""}), none, none, true, {""}},
        {"ge empty yields the empty key", with_empty, inc(""), none, false, {"", "a", "ab", "abc", "b"}},
        {"gt empty never does", with_empty, exc(""), none, false, {"a", "ab", "abc", "b"}},
        {"lt empty yields nothing", with_empty, none, exc(""), false, {}},
        {"le empty: at most the empty key", with_empty, none, inc(""), false, {""}},
        {"le empty, descending", with_empty, none, inc(""), true, {""}},
        {"ge ab", abcb, inc("ab"), none, false, {"ab", "abc", "b"}},
        {"gt ab", abcb, exc("ab"), none, false, {"abc", "b"}},
        {"ge abz resumes after the missing byte", abcb, inc("abz"), none, false, {"b"}},
        {"ge longer than every path", keys({"ab", "b"}), inc("abcd"), none, false, {"b"}},
        {"le ab", keys({"a", "ab", "abc"}), none, inc("ab"), false, {"a", "ab"}},
        {"lt ab", keys({"a", "ab", "abc"}), none, exc("ab"), false, {"a"}},
        {"descending, no bounds", abcb, none, none, true, {"b", "abc", "ab", "a"}},
        {"descending, empty key last", with_empty, none, none, true, {"b", "abc", "ab", "a", ""}},
        {"descending lt ab", keys({"a", "ab", "abc"}), none, exc("ab"), true, {"a"}},
        {"descending le ab", keys({"a", "ab", "abc"}), none, inc("ab"), true, {"ab", "a"}},
        {"descending ge ab", abcb, inc("ab"), none, true, {"b", "abc", "ab"}},
        {"descending gt ab", abcb, exc("ab"), none, true, {"b", "abc"}},
        {"descending le abz: seek leaves the path", abcb, none, inc("abz"), true, {"abc", "ab", "a"}},
        {"ge b lt b admits nothing", abcb, inc("b"), exc("b"), false, {}},
        {"ge b lt b descending", abcb, inc("b"), exc("b"), true, {}},
        {"no keys", {}, none, none, false, {}},
        {"no keys, descending", {}, none, none, true, {}},
        {"0xFF bytes sort last", keys({"a", "a\xff", "\xff", "\xff\xff"}), exc("a"), none, false,
         {"a\xff", "\xff", "\xff\xff"}},
        {"lt a single 0xFF", keys({"a", "a\xff", "\xff", "\xff\xff"}), none, exc("\xff"), true, {"a\xff", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fst fst = fst_of(c.entries);
        FstStreamBuilder b(fst);
        b.lower(c.lower).upper(c.upper).descending(c.descending);
        const Entries got = drain(b);
        EXPECT_EQ(names(got), c.expected);
        // The cases list keys only, so outputs are checked against a lookup.
        for (const auto& [k, v] : got) EXPECT_EQ(fst.get(k), v) << k;
    }
}

TEST(FstStream, ExhaustedStaysExhausted) {
    const Fst fst = fst_of(keys({"a", "ab", "abc"}));
    // Only "a" is below the bound, so the stream ends at its upper bound with keys still left in
    // the transducer. Later calls must not resume with them.
    auto s = FstStreamBuilder(fst).lt("ab").open();
    ASSERT_TRUE(s.next().has_value());
    EXPECT_FALSE(s.next().has_value());
    EXPECT_FALSE(s.next().has_value());
    EXPECT_FALSE(s.error().has_value());
}

TEST(FstStream, LongKeysGrowTheKeyBuffer) {
    const std::string long_key(1000, 'q');
    // From the 128-byte start checked in the next test, 1000 bytes take three doublings, to 1024.
    // The second key extends the first by one byte, so descending order must give the longer one
    // first.
    const Fst fst = fst_of({{long_key, 4}, {long_key + "r", 5}});
    EXPECT_EQ(drain(FstStreamBuilder(fst)), (Entries{{long_key, 4}, {long_key + "r", 5}}));
    EXPECT_EQ(drain(FstStreamBuilder(fst).descending()), (Entries{{long_key + "r", 5}, {long_key, 4}}));
}

TEST(StreamKeyBuffer, DoublesAndKeepsBytes) {
    StreamKeyBuffer buf;
    EXPECT_EQ(buf.capacity(), 128u);
    // One byte more than the starting capacity, which forces exactly one doubling.
    for (int i = 0; i < 129; ++i) buf.push(static_cast<std::uint8_t>(i));
    EXPECT_EQ(buf.capacity(), 256u);
    ASSERT_EQ(buf.len(), 129u);
    for (int i = 0; i < 129; ++i) EXPECT_EQ(buf.as_slice()[i], i);
    // The result covers the key as it was before the removal, while len() already counts one less.
    const auto before = buf.pop();
    EXPECT_EQ(before.size(), 129u);
    EXPECT_EQ(buf.len(), 128u);
}

TEST(KeyBound, SettersReplaceTheSide) {
    const Fst fst = fst_of(keys({"a", "b", "c"}));
    FstStreamBuilder b(fst);
    // Both calls set the lower side and the last one wins. Were the first still in force, "b"
    // would come out too.
    b.ge("a").gt("b");
    EXPECT_EQ(b.lower_bound(), KeyBound::excluded(std::string_view("b")));
    EXPECT_EQ(names(drain(b)), std::vector<std::string>{"c"});
}

// Random keys over a small alphabet (so prefixes are shared) that includes 0x00 and 0xFF, sometimes the empty key.
std::map<std::string, Output> random_keys(std::mt19937_64& rng, std::size_t n) {
    // A list of characters rather than a string literal, so sizeof is exactly 10 with no
    // terminator. 0x7F and 0x80 lie on either side of the sign change of a signed char.
    static constexpr char kAlphabet[] = {'\0', 'a', 'b', 'c', 't', 'e', '\x7f', '\x80', '\xfe', '\xff'};
    std::map<std::string, Output> m;
    const std::size_t max_len = 1 + rng() % 7;
    for (std::size_t i = 0; i < n; ++i) {
        std::string k;
        const std::size_t len = rng() % (max_len + 1);
        for (std::size_t j = 0; j < len; ++j) k += kAlphabet[rng() % sizeof kAlphabet];
        // A quarter of the outputs are 0, which a lookup must still tell apart from a missing key.
        const Output out = rng() % 4 == 0 ? 0 : (rng() % 3 == 0 ? rng() : rng() % 1000);
        // A duplicate key keeps its first output, so the map may hold fewer than n entries.
        m.emplace(std::move(k), out);
    }
    return m;
}

// Half the probes start from a stored key and return it whole, shortened, extended or with its
// last byte raised, to land on or just beside real keys. The emptiness test also guards the modulo
// by m.size().
std::string random_probe(std::mt19937_64& rng, const std::map<std::string, Output>& m) {
    if (!m.empty() && rng() % 2 == 0) {
        auto it = m.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(rng() % m.size()));
        std::string k = it->first;
        switch (rng() % 4) {
        case 0: return k;
        case 1: return k.empty() ? k : k.substr(0, k.size() - 1);
        case 2: return k + static_cast<char>(rng() % 256);
        default:
            // 0xFF wraps to 0x00, so the probe can also fall below the key it came from.
            if (!k.empty()) k.back() = static_cast<char>(static_cast<unsigned char>(k.back()) + 1);
            return k;
        }
    }
    std::string k;
    const std::size_t len = rng() % 5;
    // The literal has six characters before its terminator, the first a zero byte, so the index
    // stays within them.
    for (std::size_t j = 0; j < len; ++j) k += "\0abct\xff"[rng() % 6];
    return k;
}

KeyBound random_bound(std::mt19937_64& rng, const std::map<std::string, Output>& m) {
    switch (rng() % 3) {
    case 0: return KeyBound::unbounded();
    case 1: return KeyBound::included(std::string_view(random_probe(rng, m)));
    default: return KeyBound::excluded(std::string_view(random_probe(rng, m)));
    }
}

// Uses KeyBound's own predicates, so the model test checks that seeking and stopping agree with
// them. The predicates' meaning is pinned by the literal lists in BoundsEdgeCases.
bool model_admits(const KeyBound& lower, const KeyBound& upper, const std::string& k) {
    return lower.admits_from_below(as_bytes(k)) && !upper.exceeded_by(as_bytes(k));
}

TEST(FstModel, AgreesWithStdMap) {
    std::mt19937_64 rng(20261215);
    for (int round = 0; round < 1200; ++round) {
        const auto model = random_keys(rng, 1 + rng() % (round % 10 == 0 ? 400 : 40));
        // std::string compares its characters as unsigned bytes, so the map's order is the byte
        // order expected of the stream.
        const Entries entries(model.begin(), model.end());
        const Fst fst = fst_of(entries);
        ASSERT_EQ(fst.key_count(), model.size());
        for (int probe = 0; probe < 8; ++probe) {
            const std::string k = random_probe(rng, model);
            const auto it = model.find(k);
            ASSERT_EQ(fst.get(k), it == model.end() ? std::nullopt : std::optional<Output>(it->second));
        }
        for (int q = 0; q < 6; ++q) {
            // The sides are drawn independently, so the lower may lie above the upper; both lists
            // must then be empty.
            const KeyBound lower = random_bound(rng, model), upper = random_bound(rng, model);
            Entries expected;
            for (const auto& [k, v] : model) {
                if (model_admits(lower, upper, k)) expected.emplace_back(k, v);
            }
            FstStreamBuilder b(fst);
            b.lower(lower).upper(upper);
            ASSERT_EQ(drain(b), expected) << "round " << round;
            std::ranges::reverse(expected);
            // drain took a copy, so the builder still has its bounds and only the direction
            // changes.
            b.descending();
            ASSERT_EQ(drain(b), expected) << "round " << round << " descending";
        }
    }
}

}  // namespace
}  // namespace fendra::fst
