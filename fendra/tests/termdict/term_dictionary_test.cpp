// The term dictionary slice: exact bytes, opening and its refusals, building and its refusals, lookups both ways.
#include "fendra/src/termdict/term_dictionary.hpp"

#include <gtest/gtest.h>

#include "fendra/src/termdict/term_dictionary_builder.hpp"
#include "fendra/tests/termdict/termdict_test_util.hpp"

namespace fendra {
namespace {

using testing::Bytes;
using testing::dictionary_bytes;
using testing::open_typed;
using testing::put_le;
using testing::str;
using testing::Typed;

// The fields are doc_freq, postings range and positions range. B's ranges start where A's end, at
// 5 and 7: the packed entries below keep starts only, so an end is the next entry's start, or
// comes from the trailer for the last one.
const TermInfo kInfoA{2, {0, 5}, {0, 7}};
const TermInfo kInfoB{1, {5, 8}, {7, 9}};

TEST(TermDictionary, GoldenBytesOfATwoTermSlice) {
    Bytes expected;
    // Transducer image: header (version 2, type 0), the root node, key count 2, root address 23.
    put_le(expected, 2, 8);
    put_le(expected, 0, 8);
    // Root at offset 16, ManyEdges with two transitions, lowest byte first: outputs (b: 1, a: 0), target deltas
    // (0, 0: the final leaf), inputs ('b', 'a'), sizes (tsize 1, osize 1), state (count 2).
    for (const std::uint8_t b : {0x01, 0x00, 0x00, 0x00, 0x62, 0x61, 0x11, 0x02}) expected.push_back(b);
    put_le(expected, 2, 8);
    // A node is addressed by its last byte, the state, and read backwards from there: the eight
    // bytes at 16 end at 23.
    put_le(expected, 23, 8);
    // Term info store: meta length 39, 2 terms, one block meta, then 17 bits of entries.
    put_le(expected, 39, 8);
    put_le(expected, 2, 8);
    put_le(expected, 0, 8);  // the block's entries offset
    put_le(expected, 2, 4);  // first TermInfo whole: doc_freq, postings start and length, positions start and length
    put_le(expected, 0, 8);
    put_le(expected, 5, 4);
    put_le(expected, 0, 8);
    put_le(expected, 7, 4);
    // The widths are needed to cut up the entries, which are packed from the lowest bit up. 0x75
    // gives 5 and then 7; bit 0 of 0x31 is doc_freq 1, the next four bits are 8, and the 9 takes
    // the three bits left plus the lowest bit of 0x01: 17 bits in 3 bytes.
    for (const std::uint8_t b : {1, 4, 4}) expected.push_back(b);  // widths: doc_freq 1 (of b's 1), ends 8 and 9
    // b's postings start 5 (4 bits), positions start 7 (4), doc_freq 1 (1); trailer: ends 8 (4) and 9 (4).
    for (const std::uint8_t b : {0x75, 0x31, 0x01}) expected.push_back(b);
    // The store size, 58, tells where the transducer stops, as the image's own length is not
    // written. The whole slice is 40 + 58 + 16 = 114 bytes.
    put_le(expected, 16 + 39 + 3, 8);  // store size
    put_le(expected, 1, 4);            // format version
    put_le(expected, 1, 4);            // dictionary type
    const Bytes bytes = dictionary_bytes({"a", "b"}, {kInfoA, kInfoB});
    EXPECT_EQ(bytes, expected);

    const TermDictionary dict = open_typed(bytes);
    EXPECT_EQ(dict.num_terms(), 2u);
    EXPECT_EQ(dict.get("a").value(), kInfoA);
    EXPECT_EQ(dict.get("b").value(), kInfoB);
    EXPECT_EQ(dict.term_ord("b").value(), 1u);
}

TEST(TermDictionary, LookupsByTermAndByOrdinal) {
    struct Case {
        const char* name;
        std::vector<std::string> terms;
        std::vector<std::string> absent;
    };
    // Terms must be listed in the order of their bytes taken as unsigned, so 0x80 comes after
    // 0x7f. The absent keys include prefixes and extensions of terms. A key of one zero byte needs
    // its length spelled out, or the literal would make an empty string.
    const Case cases[] = {
        {"the single term a", {"a"}, {"b", "", "aa"}},
        {"the empty key is ordinal 0", {"", "a", "ab"}, {"b", "aa", std::string("\0", 1)}},
        {"terms that extend each other", {"ab", "abc", "abcd", "b"}, {"a", "abd", "abcde", "c"}},
        {"bytes of every range", {std::string("\0", 1), "\x01", "\x7f", "\x80", "\xff", "\xff\xff"}, {"\x02", "\xfe"}},
    };
    std::mt19937_64 rng(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto infos = testing::back_to_back_infos(c.terms.size(), rng);
        const TermDictionary dict = open_typed(dictionary_bytes(c.terms, infos));
        ASSERT_EQ(dict.num_terms(), c.terms.size());
        // The buffer starts with a stray byte and is used again for each ordinal, so ord_to_term
        // has to replace its contents and not append.
        std::vector<std::uint8_t> term{'?'};
        for (std::size_t i = 0; i < c.terms.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(dict.term_ord(c.terms[i]).value(), i);
            EXPECT_EQ(dict.get(c.terms[i]).value(), infos[i]);
            EXPECT_EQ(dict.term_info_from_ord(i).value(), infos[i]);
            ASSERT_TRUE(dict.ord_to_term(i, term).value());
            EXPECT_EQ(str(term), c.terms[i]);
        }
        for (const auto& a : c.absent) {
            EXPECT_EQ(dict.term_ord(a).value(), std::nullopt) << a;
            EXPECT_EQ(dict.get(a).value(), std::nullopt) << a;
        }
        // One past the last ordinal is answered differently by the two calls: ord_to_term succeeds
        // with false, while term_info_from_ord returns an InvalidInput error.
        EXPECT_FALSE(dict.ord_to_term(c.terms.size(), term).value());
        EXPECT_EQ(dict.term_info_from_ord(c.terms.size()).error().kind(), IoErrorKind::InvalidInput);
    }
}

TEST(TermDictionary, TheEmptyDictionaryHoldsNothing) {
    const TermDictionary dict = TermDictionary::empty();
    EXPECT_EQ(dict.num_terms(), 0u);
    EXPECT_EQ(dict.get("").value(), std::nullopt);
    EXPECT_EQ(dict.get("a").value(), std::nullopt);
    std::vector<std::uint8_t> term;
    EXPECT_FALSE(dict.ord_to_term(0, term).value());
    auto s = dict.range().into_stream();
    EXPECT_FALSE(s.advance().value());
    // Its bytes are exactly what a builder finishes with no key: the same slice opens with open().
    const Bytes built = dictionary_bytes({}, {}, Typed::no);
    // Counted from the end, 12 bytes are the store size and format version, with no type code
    // under Typed::no, and 16 are the two zero lengths of an empty store. What is left in front is
    // the transducer image.
    EXPECT_EQ(Bytes(dict.fst().bytes().begin(), dict.fst().bytes().end()),
              Bytes(built.begin(), built.end() - 12 - 16));
    EXPECT_EQ(MUST(TermDictionary::open(FileSlice::from_vector(built))).num_terms(), 0u);
}

TEST(TermDictionary, OpeningRefusesForeignAndDamagedSlices) {
    const Bytes good = dictionary_bytes({"a", "b"}, {kInfoA, kInfoB});
    const std::size_t n = good.size();
    const auto with = [&](std::size_t at, std::uint64_t v, int width) {
        Bytes b = good;
        for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        IoErrorKind kind;
        std::string message;  // the whole text, or its start when it ends in "..."
    };
    // The store size sits at n - 16, the version at n - 8 and the type at n - 4. With n = 114 the
    // 16-byte trailer leaves 98 bytes, so a store of 114 is refused. A size of 78 fits but leaves
    // the transducer 20 bytes, too few for its 16-byte header and 16-byte tail. Offset 24 is the
    // key count, behind header and root.
    const Case cases[] = {
        {"dictionary type 2", with(n - 4, 2, 4), IoErrorKind::Other, "Unsuported dictionary type, expected 1, found 2"},
        {"format version 3", with(n - 8, 3, 4), IoErrorKind::Other, "Unsuported fst version, expected 1, found 3"},
        {"format version 0", with(n - 8, 0, 4), IoErrorKind::Other, "Unsuported fst version, expected 1, found 0"},
        {"empty slice", {}, IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {"three bytes", Bytes{1, 0, 0}, IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
        {"a type code and 11 trailer bytes", Bytes(good.end() - 15, good.end()), IoErrorKind::UnexpectedEof,
         "failed to fill whole buffer"},
        {"store size past the slice", with(n - 16, n, 8), IoErrorKind::InvalidData,
         "term dictionary: term info store of 114 bytes in a slice of 98"},
        {"store size of 2^64 - 1", with(n - 16, ~std::uint64_t{0}, 8), IoErrorKind::InvalidData,
         "term dictionary: term info store of 18446744073709551615 bytes in a slice of 98"},
        {"transducer version 9", with(0, 9, 8), IoErrorKind::InvalidData,
         "Fst data is corrupted: Error opening FST: expected API version 2, got API version 9..."},
        {"store size eating the transducer", with(n - 16, 58 + 20, 8), IoErrorKind::InvalidData,
         "Fst data is corrupted: Error opening FST: An unknown error occurred..."},
        {"transducer key count 3", with(24, 3, 8), IoErrorKind::InvalidData, "term dictionary: 3 terms but 2 term infos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = TermDictionary::open_typed(FileSlice::from_vector(c.bytes));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), c.kind);
        if (c.message.ends_with("...")) {
            EXPECT_TRUE(r.error().message().starts_with(c.message.substr(0, c.message.size() - 3))) << r.error().message();
        } else {
            EXPECT_EQ(r.error().message(), c.message);
        }
    }
}

TEST(TermDictionary, EveryTruncationOfATypedSliceIsRefused) {
    std::mt19937_64 rng(5);
    const std::vector<std::string> terms = {"", "casa", "casaco", "casas", "cão", "zebra"};
    const Bytes good = dictionary_bytes(terms, testing::back_to_back_infos(terms.size(), rng));
    // Runs from 0 to one byte short of the full length. The trailer is found from the end, so
    // after a cut other bytes are read as type, version and size.
    for (std::size_t len = 0; len < good.size(); ++len) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_FALSE(TermDictionary::open_typed(FileSlice::from_vector(cut)).has_value()) << len;
    }
}

// Fails every write once `budget` bytes were taken, with a kind that shows it was the sink's own error.
class FailingSink final : public fst::ByteSink {
public:
    explicit FailingSink(std::size_t budget) : m_budget(budget) {}
    [[nodiscard]] IoResult<void> write(std::span<const std::uint8_t> bytes) override {
        // A write is taken whole or refused whole, and a refused one leaves the budget as it was.
        if (bytes.size() > m_budget) return std::unexpected(IoError(IoErrorKind::WriteZero, "disco cheio"));
        m_budget -= bytes.size();
        return {};
    }

private:
    std::size_t m_budget;
};

TEST(TermDictionaryBuilder, RefusesKeysOutOfOrderAndPassesSinkErrorsOn) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::string message;
    };
    // The last key of each list is the one refused, which the check for keys.size() - 1 terms
    // relies on. The empty key sorts before all others, so it can only come first.
    const Case cases[] = {
        {"b after b", {"a", "b", "b"}, "Error inserting duplicate key: b."},
        {"a after b", {"b", "a"},
         "Error inserting out-of-order key: a. (Previous key was b.) Keys must be\ninserted in lexicographic order."},
        {"the empty key after a", {"a", ""},
         "Error inserting out-of-order key: . (Previous key was a.) Keys must be\ninserted in lexicographic order."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = MUST(TermDictionaryBuilder::create(std::make_unique<fst::VectorSink>()));
        IoResult<void> last;
        for (const auto& k : c.keys) {
            last = b.insert(k, kInfoA);
            if (!last) break;
        }
        ASSERT_FALSE(last.has_value());
        EXPECT_EQ(last.error().kind(), IoErrorKind::Other);
        EXPECT_EQ(last.error().message(), c.message);
        EXPECT_EQ(b.num_terms(), c.keys.size() - 1) << "a refused key takes no ordinal";
    }

    const std::size_t full = dictionary_bytes({"a", "b"}, {kInfoA, kInfoB}, Typed::no).size();
    // The untyped slice is 110 bytes. A budget of 20 holds the 16-byte header but not the root
    // behind it, 40 the transducer image and nothing of the store, and 109 all but the last byte.
    for (const std::size_t budget : {std::size_t{0}, std::size_t{20}, std::size_t{40}, full - 1}) {
        SCOPED_TRACE(budget);
        IoResult<void> failed;
        // The error may come from create, an insert or finish, so each stage is tried only if the
        // one before succeeded, and the first error is kept.
        auto b = TermDictionaryBuilder::create(std::make_unique<FailingSink>(budget));
        if (b) {
            failed = b->insert("a", kInfoA);
            if (failed) failed = b->insert("b", kInfoB);
            if (failed) {
                auto sink = std::move(*b).finish();
                if (!sink) failed = std::unexpected(sink.error());
            }
        } else {
            failed = std::unexpected(b.error());
        }
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error(), IoError(IoErrorKind::WriteZero, "disco cheio"));
    }
}

TEST(TermDictionaryBuilderDeathTest, ATermLeftWithoutItsTermInfoIsAFault) {
    // insert_key adds a term without its TermInfo, leaving 2 terms against 1 info. Ordinals index
    // the infos, so finish stops the process and writes no such slice.
    EXPECT_DEATH(
        {
            auto b = MUST(TermDictionaryBuilder::create(std::make_unique<fst::VectorSink>()));
            MUST(b.insert("a", kInfoA));
            MUST(b.insert_key("b"));
            (void)std::move(b).finish();
        },
        "assertion failed: every term has exactly one term info");
}

// A transducer that passed the opening checks but holds a node below the root that does not decode: the root
// (offset 18..20, OneEdge on 'a' to address 17) is sound; at 17 a ManyEdges state whose sizes byte (at 16) claims
// 9-byte targets.
Bytes image_with_a_bad_node() {
    Bytes image;
    put_le(image, 2, 8);
    put_le(image, 0, 8);
    // These land at offsets 16 to 20. The root's target delta, the 1 at offset 18, counts back
    // from the root's first byte: 18 - 1 = 17. The 9 in the sizes byte 0x99 is what cannot be
    // decoded.
    for (const std::uint8_t b : {0x99, 0x01, 0x01, 0x10, 0x85}) image.push_back(b);
    // One key, to agree with the single TermInfo put around the image; otherwise opening would
    // refuse it over the counts before any lookup.
    put_le(image, 1, 8);
    put_le(image, 20, 8);
    return image;
}

TEST(TermDictionary, ADamagedNodeIsAnErrorOfEveryLookup) {
    const TermDictionary dict = open_typed(testing::slice_around_image(image_with_a_bad_node(), {kInfoA}));
    const std::string corrupt = "Fst data is corrupted: FST image is corrupt: the node at address 17";
    const auto by_term = dict.get("a");
    ASSERT_FALSE(by_term.has_value());
    EXPECT_EQ(by_term.error().kind(), IoErrorKind::InvalidData);
    EXPECT_TRUE(by_term.error().message().starts_with(corrupt)) << by_term.error().message();
    std::vector<std::uint8_t> term;
    const auto by_ord = dict.ord_to_term(0, term);
    ASSERT_FALSE(by_ord.has_value());
    EXPECT_TRUE(by_ord.error().message().starts_with(corrupt)) << by_ord.error().message();
    // A path that leaves the transducer before the bad node is an absent term, not an error.
    EXPECT_EQ(dict.get("b").value(), std::nullopt);
}

}  // namespace
}  // namespace fendra

namespace fendra {
namespace {

TEST(TermDictionary, OneKeyInEachOfManyDictionariesAnswersWhatEachGetAnswers) {
    // Dictionaries that share some terms, the empty one and one with a damaged node, side by side: each answer is
    // its own get()'s, error texts included.
    std::mt19937_64 rng(11);
    const std::vector<std::vector<std::string>> term_sets = {
        {"a", "ab", "casa", "casas"}, {"", "b", "casa"}, {"ab", "abc", "abcd", "b", "z"}};
    std::vector<TermDictionary> dicts;
    for (const auto& terms : term_sets)
        dicts.push_back(open_typed(dictionary_bytes(terms, testing::back_to_back_infos(terms.size(), rng))));
    dicts.push_back(TermDictionary::empty());
    dicts.push_back(open_typed(testing::slice_around_image(image_with_a_bad_node(), {kInfoA})));
    // Pointers are taken after the last push_back, since a growing vector would move the
    // dictionaries and leave them dangling.
    std::vector<const TermDictionary*> ptrs;
    for (const TermDictionary& d : dicts) ptrs.push_back(&d);
    std::vector<IoResult<std::optional<TermInfo>>> out(dicts.size());
    std::size_t found = 0, errors = 0;
    for (const std::string key : {"", "a", "ab", "abc", "b", "casa", "casas", "cas", "z", "zz"}) {
        // `out` is used again for each key, slot i answering for ptrs[i], so the call has to write
        // every slot; one left alone would still hold the previous key's answer.
        TermDictionary::get_in_each(ptrs, fst::as_bytes(key), out);
        for (std::size_t i = 0; i < dicts.size(); ++i) {
            const auto one = dicts[i].get(key);
            ASSERT_EQ(out[i].has_value(), one.has_value()) << key << " in " << i;
            if (one) {
                EXPECT_EQ(*out[i], *one) << key << " in " << i;
                found += one->has_value() ? 1 : 0;
            } else {
                EXPECT_EQ(out[i].error().message(), one.error().message());
                ++errors;
            }
        }
    }
    // By key: "" 1, a 1, ab 2, abc 1, b 2, casa 2, casas 1 and z 1; cas and zz are in no set.
    EXPECT_EQ(found, 11u);  // the keys' memberships over the three term sets
    // Keys that begin with 'a' walk onto the damaged node of the last dictionary; the others stop
    // at its root and are merely absent.
    EXPECT_GT(errors, 0u);
}

}  // namespace
}  // namespace fendra
