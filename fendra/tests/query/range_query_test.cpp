// Range queries: over the term dictionary (text, a term limit, fields that are not fast) and over fast-field columns
// of every numeric type, dates and IP addresses, each against a model computed from the documents' own values; the
// bit-set doc set; the bounds at the ends of the value space; the errors.
#include "fendra/src/query/range_query/range_query.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/bitset_doc_set.hpp"
#include "fendra/src/query/range_query/range_weight.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// The bits are chosen around the borders of 64-bit words: 0, 5 and 63 share the first word, 64
// opens the second, 200 lies in the fourth after an empty third, and 299 is the last value below
// the maximum.
TEST(BitSetDocSet, WalksAndSeeksTheSetBits) {
    BitSet bits = BitSet::with_max_value(300);
    for (const DocId d : {0u, 5u, 63u, 64u, 200u, 299u}) bits.insert(d);
    BitSetDocSet docs = BitSetDocSet::from_bitset(bits);
    EXPECT_EQ(docs.size_hint(), 6u);
    // The doc set stands on its first document as soon as it is built. Callers read doc() before
    // the first advance(), and starting with advance() would skip document 0.
    EXPECT_EQ(docs.doc(), 0u);
    EXPECT_EQ(docs.advance(), 5u);
    EXPECT_EQ(docs.seek(5), 5u);    // at the current document: stays
    EXPECT_EQ(docs.seek(6), 63u);   // inside the current word
    EXPECT_EQ(docs.seek(64), 64u);  // the next word, its first bit
    EXPECT_EQ(docs.seek(65), 200u); // a word further on, bits below the target dropped
    EXPECT_EQ(docs.advance(), 299u);
    EXPECT_EQ(docs.advance(), kTerminated);
    // Once the end is reached, a seek to a smaller target does not bring the walk back.
    EXPECT_EQ(docs.seek(10), kTerminated);

    // A second walk over the same bits, because the first is used up and a doc set only moves
    // forward.
    BitSetDocSet seek_far = BitSetDocSet::from_bitset(bits);
    EXPECT_EQ(seek_far.seek(300), kTerminated);  // at or past max_value
    EXPECT_EQ(seek_far.seek(299), kTerminated);  // nothing comes back once exhausted

    // With a maximum of 0 there is no word to look at, so construction itself has to arrive at the
    // terminated state.
    BitSetDocSet empty = BitSetDocSet::from_bitset(BitSet::with_max_value(0));
    EXPECT_EQ(empty.doc(), kTerminated);
    EXPECT_EQ(empty.count_including_deleted(), 0u);
    // Here there are words but none has a bit set, so finding the first document has to run
    // through all of them and stop at the end.
    BitSetDocSet none = BitSetDocSet::from_bitset(BitSet::with_max_value(1000));
    EXPECT_EQ(none.doc(), kTerminated);
}

// Fields of the range tests; every numeric field is fast unless its name says otherwise.
struct RangeSchema {
    // The field handles are valid for this schema alone, which is why both travel together in one
    // struct.
    Schema schema;
    Field txt, n, i, f, d, ip, n_slow, t_fast, multi;
};

// The fields differ mainly in how they are stored, since that decides how a range runs: fast
// numeric fields are read from their column, the others through the term dictionary.
RangeSchema range_schema() {
    SchemaBuilder b;
    RangeSchema s;
    // The raw tokenizer keeps the whole text as one term, so a range over terms is a range over
    // the documents' full values.
    s.txt = b.add_text_field("txt", TextOptions{}.set_indexing({IndexRecordOption::Basic, false, "raw"}));
    s.n = b.add_field(FieldEntry::create("n", FieldType::u64({.indexed = true, .fast = true})));
    s.i = b.add_field(FieldEntry::create("i", FieldType::i64({.indexed = true, .fast = true})));
    s.f = b.add_field(FieldEntry::create("f", FieldType::f64({.indexed = true, .fast = true})));
    s.d = b.add_field(FieldEntry::create("d", FieldType::date({.indexed = true, .fast = true})));
    // Designated initialisers must follow the order in which the members are declared. The options
    // of an IP field are a different type from the numeric ones, with fast declared first, hence
    // the swapped order.
    s.ip = b.add_field(FieldEntry::create("ip", FieldType::ip_addr({.fast = true, .indexed = true})));
    // Holds the same values as n but without a column, so the same range on it has to go through
    // the term dictionary. Making it fast would quietly remove that comparison.
    s.n_slow = b.add_field(FieldEntry::create("n_slow", FieldType::u64({.indexed = true})));
    TextOptions fast_text = TextOptions{}.set_indexing({IndexRecordOption::Basic, false, "raw"});
    fast_text.fast = FastFieldTextOptions::flag(true);
    // A fast text field, kept to show that being fast does not move a text range away from the
    // term dictionary.
    s.t_fast = b.add_text_field("t_fast", fast_text);
    s.multi = b.add_field(FieldEntry::create("multi", FieldType::u64({.indexed = true, .fast = true})));
    // build() consumes the builder, so it comes after the last field has been added.
    s.schema = std::move(b).build();
    return s;
}

// A range query takes its field by name and its bounds as bare value bytes, so the field and type
// held in the term are left out. The bytes are copied because the terms passed in are temporaries.
std::vector<std::uint8_t> value_of(const Term& t) { return {t.value_bytes().begin(), t.value_bytes().end()}; }

// The documents a weight matches, per segment, and its count over the searcher.
std::vector<std::set<DocId>> matches(const Searcher& searcher, const Query& q) {
    // Scoring is disabled in the context since a range gives each match the same score; the
    // searcher is still passed along for the weight to use.
    const auto w = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    std::vector<std::set<DocId>> out;
    for (const auto& reader : searcher.segment_readers()) {
        // The boost 2.5 differs from the neutral 1, so the score check in the loop shows that the
        // constant score is really multiplied by it.
        auto s = MUST(w->scorer(*reader, 2.5f));
        // The set is added before the walk, so a segment without matches still has its empty entry
        // and the result can be indexed by segment number.
        auto& docs = out.emplace_back();
        // The scorer already stands on its first match, so the loop reads doc() first and advances
        // afterwards.
        for (DocId d = s->doc(); d != kTerminated; d = s->advance()) {
            EXPECT_EQ(s->score(), 2.5f);
            docs.insert(d);
        }
    }
    return out;
}

// Builds the IPv6-mapped form of an IPv4 address: ten zero bytes, two of 0xFF, then the four
// address bytes, highest first. 0x0A000005 ends in 10, 0, 0, 5. With the highest byte first, the
// byte order of two addresses is the order of their numbers, which lets the model compare plain
// integers.
std::array<std::uint8_t, 16> ipv4(std::uint32_t v) {
    std::array<std::uint8_t, 16> o{};
    o[10] = o[11] = 0xFF;
    for (int k = 0; k < 4; ++k) o[12 + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
    return o;
}

// Random documents with one value per typed field (some left empty), over two segments; every random range of each
// type matches exactly the documents whose value the model puts in it.
TEST(RangeQuery, FastFieldRangesOfEveryTypeEqualTheModel) {
    const RangeSchema rs = range_schema();
    TestIndex index(TestIndex::in_memory().directory(), rs.schema);
    // A fixed seed, with remainders instead of library distributions, gives the same documents and
    // ranges on every platform, so a failing round can be repeated.
    std::mt19937_64 rng(11);
    // The model's copy of one document. An absent value must never match, not even when both ends
    // of the range are open.
    struct Values {
        std::optional<std::uint64_t> n;
        std::optional<std::int64_t> i;
        std::optional<double> f;
        std::optional<std::int64_t> d;  // seconds
        std::optional<std::uint32_t> ip;
    };
    std::vector<std::vector<Values>> segments(2);
    for (auto& seg : segments) {
        std::vector<Document> docs;
        for (int k = 0; k < 700; ++k) {
            Values v;
            Document doc;
            // Each call draws a number and leaves out about one value in five, so the columns have
            // gaps and row numbers differ from doc ids.
            const auto some = [&] { return rng() % 5 != 0; };
            // The assignment inside the argument stores the value in the model and passes the same
            // value to the document, so the two cannot drift apart.
            if (some()) doc.add(rs.n, *(v.n = rng() % 50));
            if (some()) doc.add(rs.i, *(v.i = static_cast<std::int64_t>(rng() % 60) - 30));
            // Multiples of 1/8 from -25 to 24.875 are exact in a double, so comparing with the
            // bounds involves no rounding. The cast to a signed type comes before the subtraction,
            // which would otherwise wrap round below zero.
            if (some()) doc.add(rs.f, *(v.f = static_cast<double>(static_cast<std::int64_t>(rng() % 400) - 200) / 8));
            if (some()) {
                v.d = 1'700'000'000 + static_cast<std::int64_t>(rng() % 1000) - 500;
                doc.add(rs.d, DateTime::from_timestamp_secs(*v.d));
            }
            if (some()) {
                v.ip = 0x0A000000u + static_cast<std::uint32_t>(rng() % 64);
                doc.add(rs.ip, IpAddrValue{ipv4(*v.ip)});
            }
            // Model and document are appended in step, so a position in the segment's vector is
            // also the doc id within that segment.
            seg.push_back(v);
            docs.push_back(std::move(doc));
        }
        // One call per batch gives one segment per batch. The checks below depend on it, as they
        // compare result s with the model's segment s.
        index.add_documents(std::move(docs));
    }
    const Searcher searcher = index.searcher();

    // The argument is a single random draw, taken by value so that both comparisons look at the
    // same number; each kind of bound comes up about one time in three.
    const auto kind = [&](std::uint64_t r) {
        return r % 3 == 0 ? BoundKind::Included : r % 3 == 1 ? BoundKind::Excluded : BoundKind::Unbounded;
    };
    // The model's definition of a range. An Unbounded side ignores its value, and the query is
    // given the bytes of that value all the same, so it must ignore them too. When lo is above hi
    // and both count, no value passes, so reversed ranges are expected to be empty.
    const auto in = [](auto v, BoundKind lk, auto lo, BoundKind uk, auto hi) {
        const bool above = lk == BoundKind::Unbounded || (lk == BoundKind::Included ? v >= lo : v > lo);
        const bool below = uk == BoundKind::Unbounded || (uk == BoundKind::Included ? v <= hi : v < hi);
        return above && below;
    };
    for (int round = 0; round < 60; ++round) {
        // One pair of bound kinds serves all five types in a round, so sixty rounds give each type
        // the same mix of the nine combinations.
        const BoundKind lk = kind(rng()), uk = kind(rng());
        SCOPED_TRACE("round " + std::to_string(round));
        // u64
        {
            // Stored values end at 49 while bounds go up to 54, so some ranges reach past the
            // largest value or lie wholly above it. Nothing orders lo and hi, so reversed ranges
            // occur as well.
            const std::uint64_t lo = rng() % 55, hi = rng() % 55;
            const RangeQuery q("n", TermType::U64, {lk, value_of(Term::from_field_u64(rs.n, lo))},
                               {uk, value_of(Term::from_field_u64(rs.n, hi))});
            const auto got = matches(searcher, q);
            for (std::size_t s = 0; s < 2; ++s) {
                std::set<DocId> want;
                for (DocId d = 0; d < segments[s].size(); ++d)
                    if (segments[s][d].n && in(*segments[s][d].n, lk, lo, uk, hi)) want.insert(d);
                // Stops at the first mismatch and names the bounds; the round's trace gives the
                // rest.
                ASSERT_EQ(got[s], want) << "u64 " << lo << ".." << hi;
            }
        }
        // i64
        {
            // From -35 to 34, a little beyond the stored -30 to 29 on both sides. Ranges across
            // zero check that negative values sort below positive ones in the encoded form.
            const std::int64_t lo = static_cast<std::int64_t>(rng() % 70) - 35;
            const std::int64_t hi = static_cast<std::int64_t>(rng() % 70) - 35;
            const RangeQuery q("i", TermType::I64, {lk, value_of(Term::from_field_i64(rs.i, lo))},
                               {uk, value_of(Term::from_field_i64(rs.i, hi))});
            const auto got = matches(searcher, q);
            for (std::size_t s = 0; s < 2; ++s) {
                std::set<DocId> want;
                for (DocId d = 0; d < segments[s].size(); ++d)
                    if (segments[s][d].i && in(*segments[s][d].i, lk, lo, uk, hi)) want.insert(d);
                ASSERT_EQ(got[s], want) << "i64 " << lo << ".." << hi;
            }
        }
        // f64, bounds between and on the values
        {
            // Bounds are sixteenths and stored values eighths: 3/16 falls between two possible
            // values, 4/16 on one. Only in the second case does it matter whether the bound is
            // included.
            const double lo = static_cast<double>(static_cast<std::int64_t>(rng() % 900) - 450) / 16;
            const double hi = static_cast<double>(static_cast<std::int64_t>(rng() % 900) - 450) / 16;
            const RangeQuery q("f", TermType::F64, {lk, value_of(Term::from_field_f64(rs.f, lo))},
                               {uk, value_of(Term::from_field_f64(rs.f, hi))});
            const auto got = matches(searcher, q);
            for (std::size_t s = 0; s < 2; ++s) {
                std::set<DocId> want;
                for (DocId d = 0; d < segments[s].size(); ++d)
                    if (segments[s][d].f && in(*segments[s][d].f, lk, lo, uk, hi)) want.insert(d);
                ASSERT_EQ(got[s], want) << "f64 " << lo << ".." << hi;
            }
        }
        // dates
        {
            // Bounds spread over 550 seconds either side of the centre, the stored dates over 500,
            // so both ends of the column are overshot now and then.
            const std::int64_t lo = 1'700'000'000 + static_cast<std::int64_t>(rng() % 1100) - 550;
            const std::int64_t hi = 1'700'000'000 + static_cast<std::int64_t>(rng() % 1100) - 550;
            const RangeQuery q("d", TermType::Date,
                               {lk, value_of(Term::from_field_date(rs.d, DateTime::from_timestamp_secs(lo)))},
                               {uk, value_of(Term::from_field_date(rs.d, DateTime::from_timestamp_secs(hi)))});
            const auto got = matches(searcher, q);
            for (std::size_t s = 0; s < 2; ++s) {
                std::set<DocId> want;
                for (DocId d = 0; d < segments[s].size(); ++d)
                    if (segments[s][d].d && in(*segments[s][d].d, lk, lo, uk, hi)) want.insert(d);
                ASSERT_EQ(got[s], want) << "date " << lo << ".." << hi;
            }
        }
        // IP addresses
        {
            // Seventy possible bounds against 64 stored addresses, so a bound can lie above the
            // highest one. These values are 16 bytes wide and cannot share the 8-byte handling of
            // the other types.
            const std::uint32_t lo = 0x0A000000u + static_cast<std::uint32_t>(rng() % 70);
            const std::uint32_t hi = 0x0A000000u + static_cast<std::uint32_t>(rng() % 70);
            const RangeQuery q("ip", TermType::IpAddr, {lk, value_of(Term::from_field_ip_addr(rs.ip, ipv4(lo)))},
                               {uk, value_of(Term::from_field_ip_addr(rs.ip, ipv4(hi)))});
            const auto got = matches(searcher, q);
            for (std::size_t s = 0; s < 2; ++s) {
                std::set<DocId> want;
                for (DocId d = 0; d < segments[s].size(); ++d)
                    if (segments[s][d].ip && in(*segments[s][d].ip, lk, lo, uk, hi)) want.insert(d);
                ASSERT_EQ(got[s], want) << "ip " << lo << ".." << hi;
            }
        }
    }
}

// Documents 0..n-1 of one segment with the given u64 values in "n" (and in "n_slow", the same values not fast).
Searcher u64_index(const RangeSchema& rs, const std::vector<std::uint64_t>& values, TestIndex& index) {
    // One batch makes one segment, so a value's position in the list is its doc id and callers
    // look only at the first entry of the matches.
    std::vector<Document> docs;
    for (const std::uint64_t v : values) {
        Document doc;
        doc.add(rs.n, v);
        doc.add(rs.n_slow, v);
        docs.push_back(std::move(doc));
    }
    index.add_documents(std::move(docs));
    // The searcher is taken after the documents are added, because it shows the index as it was
    // when it was made. The index stays with the caller.
    return index.searcher();
}

TEST(RangeQuery, U64BoundsAtTheEndsOfTheValueSpace) {
    const RangeSchema rs = range_schema();
    TestIndex index(TestIndex::in_memory().directory(), rs.schema);
    // Documents 0, 1 and 2 hold 3, 7 and 9, so the column runs from 3 to 9 and leaves room for
    // bounds below, between and above.
    const Searcher searcher = u64_index(rs, {3, 7, 9}, index);
    const auto b = [&](BoundKind k, std::uint64_t v) { return ByteBound{k, value_of(Term::from_field_u64(rs.n, v))}; };
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    // A default ByteBound is an open end, as the row with both sides unbounded shows.
    struct Case {
        const char* name;
        ByteBound lower, upper;
        std::set<DocId> want;
    };
    // An excluded bound at the largest value or at 0 has no neighbour to step to: adding or
    // subtracting 1 would wrap round and match everything instead of nothing. The same danger lies
    // in an included upper bound at the largest value. The ranges 0 to 2 and 1 to 7 start below
    // the smallest stored value, where subtracting the column's minimum would go below zero.
    const Case cases[] = {
        {"excluded 3 to included 9", b(BoundKind::Excluded, 3), b(BoundKind::Included, 9), {1, 2}},
        {"excluded at the largest value", b(BoundKind::Excluded, kMax), ByteBound{}, {}},
        {"excluded 0 above", ByteBound{}, b(BoundKind::Excluded, 0), {}},
        {"included 0 above: nothing below the minimum", ByteBound{}, b(BoundKind::Included, 0), {}},
        {"end below the column minimum", b(BoundKind::Included, 0), b(BoundKind::Included, 2), {}},
        {"lower below the minimum is raised", b(BoundKind::Included, 1), b(BoundKind::Included, 7), {0, 1}},
        {"upper above the maximum", b(BoundKind::Included, 8), b(BoundKind::Included, kMax), {2}},
        {"end below start", b(BoundKind::Included, 9), b(BoundKind::Included, 3), {}},
        {"both unbounded", ByteBound{}, ByteBound{}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 is the only segment.
        EXPECT_EQ(matches(searcher, RangeQuery("n", TermType::U64, c.lower, c.upper))[0], c.want);
        // The term-dictionary path over the same values agrees.
        EXPECT_EQ(matches(searcher, RangeQuery("n_slow", TermType::U64, c.lower, c.upper))[0], c.want);
    }
}

// Text ranges compare terms byte by byte, and the optional limit counts terms, not documents.
TEST(RangeQuery, TextRangesOverTheTermDictionaryWithALimit) {
    const RangeSchema rs = range_schema();
    TestIndex index(TestIndex::in_memory().directory(), rs.schema);
    // The words are distinct and already sorted, so a document's id is also the rank of its term
    // and the expected sets can be read straight off this list.
    const std::vector<std::string> words = {"a", "b", "ba", "bz", "c", "d", "da", "e"};
    std::vector<Document> docs;
    for (const std::string& w : words) {
        Document doc;
        doc.add_text(rs.txt, w);
        doc.add_text(rs.t_fast, w);
        docs.push_back(std::move(doc));
    }
    index.add_documents(std::move(docs));
    const Searcher searcher = index.searcher();
    const auto b = [](BoundKind k, std::string_view v) { return ByteBound{k, {v.begin(), v.end()}}; };
    struct Case {
        const char* name;
        ByteBound lower, upper;
        // No value means no limit, which is not the same as 0: a limit of 0 takes no term and so
        // matches nothing.
        std::optional<std::uint64_t> limit;
        std::set<DocId> want;
    };
    // The range from a to c covers the five terms a, b, ba, bz and c; a limit of 2 stops after a
    // and b, documents 0 and 1. Bounds need not exist as terms: bzz sorts after bz and cz before
    // d, so only c, document 4, lies between them.
    const Case cases[] = {
        {"[b, d)", b(BoundKind::Included, "b"), b(BoundKind::Excluded, "d"), {}, {1, 2, 3, 4}},
        {"(b, d]", b(BoundKind::Excluded, "b"), b(BoundKind::Included, "d"), {}, {2, 3, 4, 5}},
        {"limit 2 keeps the first two terms", b(BoundKind::Included, "a"), b(BoundKind::Included, "c"), 2, {0, 1}},
        {"limit 0", ByteBound{}, ByteBound{}, 0, {}},
        {"limit past the terms", b(BoundKind::Included, "d"), ByteBound{}, 10, {5, 6, 7}},
        {"between terms", b(BoundKind::Excluded, "bzz"), b(BoundKind::Excluded, "cz"), {}, {4}},
        {"empty", b(BoundKind::Included, "x"), ByteBound{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matches(searcher, RangeQuery("txt", TermType::Str, c.lower, c.upper, c.limit))[0], c.want);
        // A fast text field still takes the term dictionary (the limit applies).
        EXPECT_EQ(matches(searcher, RangeQuery("t_fast", TermType::Str, c.lower, c.upper, c.limit))[0], c.want);
    }
}

TEST(RangeQuery, MultiValuedDocumentsComeOutOnceAcrossBatches) {
    const RangeSchema rs = range_schema();
    TestIndex index(TestIndex::in_memory().directory(), rs.schema);
    // 1000 documents; every third holds two values in range, far apart in row order; the first batches are 128,
    // 256, ... documents, so many pairs straddle a batch edge.
    std::vector<Document> docs;
    // The model is an ordered set, which the seek checks below rely on for lower_bound.
    std::set<DocId> want;
    for (DocId d = 0; d < 1000; ++d) {
        Document doc;
        // Multiples of 3 from 0 to 999, which makes 334 matching documents, each with two values
        // inside the queried range.
        if (d % 3 == 0) {
            doc.add(rs.multi, std::uint64_t{10});
            doc.add(rs.multi, std::uint64_t{11});
            want.insert(d);
        } else {
            // Lies outside 10 to 20, so these documents take up rows in the column without
            // matching.
            doc.add(rs.multi, std::uint64_t{500});
        }
        docs.push_back(std::move(doc));
    }
    index.add_documents(std::move(docs));
    const Searcher searcher = index.searcher();
    const auto b = [&](BoundKind k, std::uint64_t v) {
        return ByteBound{k, value_of(Term::from_field_u64(rs.multi, v))};
    };
    const RangeQuery q("multi", TermType::U64, b(BoundKind::Included, 10), b(BoundKind::Included, 20));
    // matches() gathers ids in a set, which would swallow a document handed out twice; the count
    // on the next line would not.
    EXPECT_EQ(matches(searcher, q)[0], want);
    EXPECT_EQ(MUST(q.count(searcher)), want.size());

    // Seeks, near and far: each lands on the first matching document at or past its target.
    const auto w = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    // The walk above used its own scorer. Seeking needs a fresh one, as a scorer does not go
    // backwards.
    auto s = MUST(w->scorer(*searcher.segment_readers()[0], 1.0f));
    // The targets rise, but some lie behind the current document: seek(1) lands on 3, and seek(2)
    // must then stay on 3. The targets 130 and 131 fall just past the first batch of 128 and both
    // lead to 132, while 600 and 999 are matches themselves.
    for (const DocId target : {1u, 2u, 3u, 4u, 130u, 131u, 600u, 601u, 999u}) {
        const auto it = want.lower_bound(target);
        EXPECT_EQ(s->seek(target), it == want.end() ? kTerminated : *it) << target;
    }
    // One past the last doc id, so the scorer has to end even though its last match, 999, is right
    // before the target.
    EXPECT_EQ(s->seek(1000), kTerminated);
}

// Runs the same range over the fast field and its slow twin; the explanation's description is what
// tells the two paths apart.
TEST(RangeQuery, ExplainsAndCounts) {
    const RangeSchema rs = range_schema();
    TestIndex index(TestIndex::in_memory().directory(), rs.schema);
    // With a lower bound of 5 the values 7 and 9 match, so document 1 can be explained and
    // document 0, holding 3, cannot.
    const Searcher searcher = u64_index(rs, {3, 7, 9}, index);
    const auto b = [&](BoundKind k, std::uint64_t v) { return ByteBound{k, value_of(Term::from_field_u64(rs.n, v))}; };
    const SegmentReader& reader = *searcher.segment_readers()[0];
    struct Case {
        const char* field;
        const char* description;
    };
    for (const Case c : {Case{"n", "Const"}, Case{"n_slow", "RangeQuery"}}) {
        SCOPED_TRACE(c.field);
        const RangeQuery q(c.field, TermType::U64, b(BoundKind::Included, 5), ByteBound{});
        const auto w = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
        const Explanation e = MUST(w->explain(reader, 1));
        EXPECT_EQ(e.description(), c.description);
        // No boost is given to explain, so the constant score appears as 1.
        EXPECT_EQ(e.value(), 1.0f);
        EXPECT_FALSE(e.details().has_value());
        // Explaining a document that does not match is an error, not an explanation with value 0.
        const auto miss = w->explain(reader, 0);
        ASSERT_FALSE(miss.has_value());
        EXPECT_EQ(miss.error().display(), "An invalid argument was passed: 'Document #(0) does not match'");
        EXPECT_EQ(MUST(q.count(searcher)), 2u);
    }
}

// A range query is built without any check. Field, type and bound widths are examined when the
// weight is made, so each row constructs freely and fails there.
TEST(RangeQuery, Errors) {
    const RangeSchema rs = range_schema();
    TestIndex index(TestIndex::in_memory().directory(), rs.schema);
    const Searcher searcher = u64_index(rs, {1}, index);
    const auto ctx = ScoringContext::disabled(searcher.schema(), &searcher);
    // Eight bytes are the right width for the 64-bit types and too few for an IP address; three
    // are too few for either.
    const std::vector<std::uint8_t> eight(8, 0), short_bytes(3, 0);
    struct Case {
        const char* name;
        RangeQuery query;
        std::string error;
    };
    // The first row has a bound of the right width, so the type mismatch alone must cause the
    // error. A u64 bound needs at least 8 bytes and an IP bound exactly 16, and the messages
    // reflect that difference.
    const Case cases[] = {
        {"type not the field's",
         RangeQuery("i", TermType::U64, ByteBound::included(eight), ByteBound{}),
         "Schema error: 'Create a range query of the type U64, when the field given was of type I64'"},
        {"unknown field", RangeQuery("nope", TermType::U64, ByteBound{}, ByteBound{}),
         "The field does not exist: 'nope'"},
        {"IP bound not 16 bytes", RangeQuery("ip", TermType::IpAddr, ByteBound::included(eight), ByteBound{}),
         "An invalid argument was passed: 'Range bound of field \"ip\" holds 8 bytes; exactly 16 are needed'"},
        {"u64 bound shorter than 8 bytes", RangeQuery("n", TermType::U64, ByteBound{}, ByteBound::excluded(short_bytes)),
         "An invalid argument was passed: 'Range bound of field \"n\" holds 3 bytes; at least 8 are needed'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = c.query.weight(ctx);
        // Fatal, since the next line reads the error, which exists only if making the weight
        // failed.
        ASSERT_FALSE(w.has_value());
        EXPECT_EQ(w.error().display(), c.error);
    }
    // A term-dictionary range is no fast-path check: short bytes are just a key.
    EXPECT_TRUE(RangeQuery("n_slow", TermType::U64, ByteBound::included(short_bytes), ByteBound{}).weight(ctx));
}

TEST(RangeQuery, DebugForm) {
    // Printing needs no index or schema, so a bound too short to run on a fast field still shows
    // its raw bytes. A limit that is set prints as Some(5), an absent one as None.
    const RangeQuery q("n", TermType::U64, ByteBound::included({0, 1}), ByteBound{}, 5);
    EXPECT_EQ(q.debug(),
              "RangeQuery { field: \"n\", value_type: U64, lower_bound: Included([0, 1]), upper_bound: Unbounded, "
              "limit: Some(5) }");
    // Equal texts show that the clone carries over the field, type, both bounds and the limit.
    EXPECT_EQ(q.box_clone()->debug(), q.debug());
}

}  // namespace
}  // namespace fendra
