// Documents with a field of every type, written by the segment writer and reopened through the segment reader:
// every term's documents, frequencies and positions, the document frequencies, field norms, token totals, fast
// fields, stored documents, JSON paths and facet prefixes match a model built here independently. 20,000 documents
// in the long run (QEL_TESTES_LONGOS=1); the ordinary run's 5,000 still give the frequent words a dozen postings
// blocks and more, the date field some 4,000 terms (16 term-info blocks) and the store over twenty blocks.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/fastfield/readers.hpp"
#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/postings/block_segment_postings.hpp"
#include "fendra/tests/indexer/indexer_test_support.hpp"
#include "tests/comum/longo.hpp"

namespace fendra::indexer {
namespace {

using namespace fendra::indexer::testing;
using namespace std::string_literals;

const std::uint32_t kDocs = qel::testes::rodadas<std::uint32_t>(5'000, 20'000);

// The values double as field ids in Field{...}, so their order must be the order in which
// model_schema adds the fields. kNumFields only sizes the model's vectors.
enum F : std::uint32_t { kBody, kTitle, kN, kI, kF, kB, kD, kIp, kRaw, kTag, kAttrs, kNumFields };

// Only body and attrs keep positions and title keeps frequencies without them, which decides the
// last argument of the expect_field_matches calls. Only body and n are stored, so build_corpus
// copies just those two into the stored document.
Schema model_schema() {
    SchemaBuilder b;
    TextOptions body = TextOptions{}.set_indexing({IndexRecordOption::WithFreqsAndPositions, true, "default"});
    body.stored = true;
    b.add_text_field("body", body);
    b.add_text_field("title", TextOptions{}.set_indexing({IndexRecordOption::WithFreqs, true, "default"}));
    b.add_field(FieldEntry::create("n", FieldType::u64({.indexed = true, .fieldnorms = true, .fast = true, .stored = true})));
    b.add_field(FieldEntry::create("i", FieldType::i64({.indexed = true, .fast = true})));
    b.add_field(FieldEntry::create("f", FieldType::f64({.indexed = true, .fast = true})));
    b.add_field(FieldEntry::create("b", FieldType::boolean({.indexed = true, .fast = true})));
    b.add_field(FieldEntry::create("d", FieldType::date({.indexed = true, .fast = true})));
    b.add_field(FieldEntry::create("ip", FieldType::ip_addr({.fast = true, .indexed = true})));
    b.add_field(FieldEntry::create("raw", FieldType::bytes({.indexed = true})));
    b.add_field(FieldEntry::create("tag", FieldType::facet({})));
    JsonObjectOptions json;
    json.indexing = TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, "default"};
    // Makes a key such as "x.y" count as the path x, then y, the form in which the model writes
    // it.
    json.expand_dots_enabled = true;
    json.fast = FastFieldTextOptions::flag(true);
    b.add_field(FieldEntry::create("attrs", FieldType::json_object(json)));
    return std::move(b).build();
}

// Per field: dictionary key -> doc -> positions (one entry per occurrence; all 0 where no positions are kept).
using Postings = std::map<std::string, std::map<std::uint32_t, std::vector<std::uint32_t>>>;

// The first value of each fast field of a document, as the fast-field file should give it back.
struct FastRow {
    std::uint64_t n = 0;
    std::int64_t i = 0;
    double f = 0;
    bool b = false;
    std::int64_t d_nanos = 0;  // truncated to whole seconds, the date field's precision
    columnar::Ipv6Addr ip;
    std::int64_t json_a_b = 0;
};

// `fields`, `total_tokens` and `norms` are indexed by F, `fast` and `stored` by document id. The
// last two grow by one element per document, in document order, or the lookups in the test would
// be off.
struct Model {
    std::vector<FastRow> fast;
    std::vector<Postings> fields = std::vector<Postings>(kNumFields);
    std::vector<std::uint64_t> total_tokens = std::vector<std::uint64_t>(kNumFields, 0);
    std::vector<std::vector<std::uint32_t>> norms = std::vector<std::vector<std::uint32_t>>(kNumFields);
    std::vector<Document> stored;
};

// JSON keys are built below from terms of Field{0}, which works only because the field number is
// not part of these bytes.
std::string key_of(const Term& term) {
    const auto v = term.value_bytes();
    return {v.begin(), v.end()};
}

// Adds one text value of a field: words at positions continuing from `next`, then a gap of one.
void add_text(Postings& postings, std::uint64_t& total, std::uint32_t doc, const std::string& prefix,
              const std::vector<std::string>& words, std::uint32_t& next) {
    // Two words from `next` 0 take positions 0 and 1 and leave it at 3, so position 2 stays empty
    // and words of two values are never adjacent. A word that repeats gets several positions under
    // one document. `total` counts words, not gaps.
    for (std::size_t k = 0; k < words.size(); ++k) postings[prefix + words[k]][doc].push_back(next + k);
    next += static_cast<std::uint32_t>(words.size()) + 1;
    total += words.size();
}

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

struct Corpus {
    std::vector<Document> docs;
    Model model;
};

// Writes each document and its model entries from the same random draws, so the model takes
// nothing from the segment writer. The seed is fixed; the real distribution may differ between
// standard libraries, but documents and model then change together.
Corpus build_corpus() {
    Corpus c;
    std::mt19937_64 rng(2024);
    auto word = [&] {
        // Squaring favours small numbers: u = 0.5 gives w100 and u below 0.05 gives w0, so about 1
        // word in 20 is w0 while the words near w399 are rare.
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        return "w" + std::to_string(static_cast<int>(u * u * 400));
    };
    auto words = [&](std::size_t max) {
        // At least one word, so a text value is never empty.
        std::vector<std::string> out(1 + rng() % max);
        for (auto& w : out) w = word();
        return out;
    };
    Model& m = c.model;
    // Documents that get no title keep the norm 0 set here.
    for (auto& n : m.norms) n.assign(kDocs, 0);
    for (std::uint32_t doc = 0; doc < kDocs; ++doc) {
        Document d;
        Document stored;
        // Text with positions, one or two values.
        std::uint32_t next = 0;
        const int values = 1 + static_cast<int>(rng() % 2);
        for (int v = 0; v < values; ++v) {
            const auto ws = words(12);
            d.add_text(Field{kBody}, join(ws));
            stored.add_text(Field{kBody}, join(ws));
            add_text(m.fields[kBody], m.total_tokens[kBody], doc, "", ws, next);
            // Adds up over the values without the gaps: 3 and 4 words take positions 0 to 2 and 4
            // to 7 and give a norm of 7.
            m.norms[kBody][doc] += ws.size();
        }
        if (rng() % 3) {
            const auto ws = words(5);
            d.add_text(Field{kTitle}, join(ws));
            std::uint32_t title_next = 0;
            // The model records positions here too, though the field keeps none; only their number
            // is used, as the term frequency.
            add_text(m.fields[kTitle], m.total_tokens[kTitle], doc, "", ws, title_next);
            m.norms[kTitle][doc] = ws.size();
        }
        // Typed single-term values; some documents have two of a kind.
        const std::uint64_t n = rng() % 1000;
        d.add(Field{kN}, OwnedValue(n));
        stored.add(Field{kN}, OwnedValue(n));
        m.fields[kN][key_of(Term::from_field_u64(Field{kN}, n))][doc].push_back(0);
        m.total_tokens[kN] += 1;
        m.norms[kN][doc] = 1;
        // The second value is always another term than the first. It raises the norm to 2, while
        // the fast row keeps n, the value added first.
        if (doc % 7 == 0) {
            d.add(Field{kN}, OwnedValue(n + 1));
            stored.add(Field{kN}, OwnedValue(n + 1));
            m.fields[kN][key_of(Term::from_field_u64(Field{kN}, n + 1))][doc].push_back(0);
            m.total_tokens[kN] += 1;
            m.norms[kN][doc] = 2;
        }
        const auto i = static_cast<std::int64_t>(rng() % 200) - 100;
        d.add(Field{kI}, OwnedValue(i));
        m.fields[kI][key_of(Term::from_field_i64(Field{kI}, i))][doc].push_back(0);
        // Quarters from -6.25 to 6 are exact in binary, so equal values share one key without
        // rounding.
        const double f = static_cast<double>(static_cast<std::int64_t>(rng() % 50) - 25) / 4;
        d.add(Field{kF}, OwnedValue(f));
        m.fields[kF][key_of(Term::from_field_f64(Field{kF}, f))][doc].push_back(0);
        const bool b = rng() % 2;
        d.add(Field{kB}, OwnedValue(b));
        m.fields[kB][key_of(Term::from_field_bool(Field{kB}, b))][doc].push_back(0);
        // Most of these times have a fraction of a second: a factor of 9 is 1,111,111,101 ns and
        // becomes 1 s in the fast row. The range is about 12,346 seconds, so documents share terms
        // once there are enough of them.
        const auto when = DateTime::from_timestamp_nanos(static_cast<std::int64_t>(rng() % 100'000) * 123'456'789);
        d.add(Field{kD}, OwnedValue(when));
        m.fields[kD][key_of(Term::from_field_date(Field{kD}, when))][doc].push_back(0);
        IpAddrValue ip;
        ip.octets[15] = static_cast<std::uint8_t>(rng() % 30);
        ip.octets[10] = ip.octets[11] = 0xFF;
        d.add(Field{kIp}, OwnedValue(ip));
        m.fields[kIp][key_of(Term::from_field_ip_addr(Field{kIp}, ip.octets))][doc].push_back(0);
        // Holds a 0 and a 0xFF byte: the key must be built from iterators, not from a C string
        // that ends at the 0, and must sort by unsigned bytes.
        const std::vector<std::uint8_t> raw = {static_cast<std::uint8_t>(rng() % 5), 0, 0xFF};
        d.add(Field{kRaw}, OwnedValue(BytesValue{raw}));
        m.fields[kRaw][std::string(raw.begin(), raw.end())][doc].push_back(0);
        // One facet without a child and one with: t = 1 encodes as "cat1", t = 4 as "cat1", a zero
        // byte and "sub4".
        for (const std::uint64_t t : {std::uint64_t{doc % 3}, 3 + rng() % 2}) {
            const std::string encoded = "cat"s + char('0' + t % 3) + (t >= 3 ? "\0sub"s + char('0' + t) : ""s);
            d.add(Field{kTag}, OwnedValue(FacetValue{encoded}));
            std::set<std::string> prefixes = {""};
            // Cuts at each zero byte and at the end. For t = 4 the prefixes are the empty one,
            // "cat1" and the whole facet. Two facets of a document share at least the empty
            // prefix; it then has two occurrences but still counts one document.
            for (std::size_t p = 0; p <= encoded.size(); ++p) {
                if (p == encoded.size() || encoded[p] == '\0') prefixes.insert(encoded.substr(0, p));
            }
            for (const auto& p : prefixes) m.fields[kTag][p][doc].push_back(0);
        }
        // JSON: nested, dotted, arrays of texts (positions continue per path), numbers, booleans, nulls.
        const std::uint64_t nested = rng() % 10;
        const auto arr_a = words(3), arr_b = words(3), dotted = words(2);
        ObjectValue inner;
        inner.insert("b", OwnedValue(nested));
        ObjectValue attrs;
        attrs.insert("a", OwnedValue(inner));
        attrs.insert("arr", OwnedValue(ArrayValue{OwnedValue(join(arr_a)), OwnedValue(join(arr_b))}));
        attrs.insert("x.y", OwnedValue(join(dotted)));
        attrs.insert("flag", OwnedValue(doc % 2 == 0));
        // Gets no entry in the model, so a term for a null would fail as an extra one.
        attrs.insert("none", OwnedValue(NullValue{}));
        d.add(Field{kAttrs}, OwnedValue(attrs));
        Postings& j = m.fields[kAttrs];
        // A key is the path joined by \x01, then a zero byte, a type letter and the value. The
        // literal is split because b is a hex digit: "\x01b" would be read as one character.
        j["a\x01" "b\0u"s + key_of(Term::from_field_u64(Field{0}, nested))][doc].push_back(0);
        // Each path has its own counter: both array elements continue on `arr`, while `x.y` starts
        // at 0.
        std::uint32_t arr_next = 0, xy_next = 0;
        std::uint64_t& jt = m.total_tokens[kAttrs];
        add_text(j, jt, doc, "arr\0s"s, arr_a, arr_next);
        add_text(j, jt, doc, "arr\0s"s, arr_b, arr_next);
        add_text(j, jt, doc, "x\x01y\0s"s, dotted, xy_next);
        j["flag\0o"s + key_of(Term::from_field_bool(Field{0}, doc % 2 == 0))][doc].push_back(0);
        // The number and the boolean count as one token each; add_text has already counted the
        // words.
        jt += 2;
        m.fast.push_back({n, i, f, b, when.truncate_to_seconds().into_timestamp_nanos(), {ip.octets}, static_cast<std::int64_t>(nested)});
        c.docs.push_back(std::move(d));
        m.stored.push_back(std::move(stored));
    }
    return c;
}

// Walks the field's dictionary and the model side by side, so an extra, missing or misplaced term
// fails, as does a wrong document list. `positions` says whether the field keeps positions to
// compare. A failed ASSERT leaves only this function, and the caller goes on with the next field.
void expect_field_matches(const SegmentReader& reader, F field, const Postings& model, bool positions) {
    SCOPED_TRACE(field);
    const auto inverted = MUST(reader.inverted_index(Field{field}));
    auto stream = inverted->terms().range().into_stream();
    // A map of std::string is ordered by unsigned bytes, the order expected of the dictionary
    // stream. That is what lets one pass compare both.
    auto expected = model.begin();
    std::vector<std::uint32_t> got_positions;
    std::size_t terms = 0;
    while (MUST(stream.advance())) {
        const std::string key(stream.key().begin(), stream.key().end());
        ASSERT_NE(expected, model.end()) << "extra term " << key;
        ASSERT_EQ(key, expected->first);
        const auto& docs = expected->second;
        EXPECT_EQ(stream.value().doc_freq, docs.size()) << key;
        // Asks for everything even where the field keeps less; the checks below read frequencies
        // and positions only where they exist.
        SegmentPostings postings = MUST(inverted->read_postings(stream.value(), IndexRecordOption::WithFreqsAndPositions));
        for (const auto& [doc, occurrences] : docs) {
            // The postings start on their first document, so doc() is compared before the first
            // advance.
            ASSERT_EQ(postings.doc(), doc) << key;
            // JSON leaves other than text go through a doc-id recorder: no frequencies, no positions.
            const bool text_term = field != kAttrs || key.find("\0s"s) != std::string::npos;
            if (inverted->record_option() != IndexRecordOption::Basic && text_term) {
                ASSERT_EQ(postings.term_freq(), occurrences.size()) << key;
            }
            if (positions && text_term) {
                postings.positions(got_positions);
                ASSERT_EQ(got_positions, occurrences) << key << " doc " << doc;
            }
            postings.advance();
        }
        // After the model's last document the list must be at its end, which catches documents the
        // model does not have.
        EXPECT_EQ(postings.doc(), kTerminated) << key;
        ++expected;
        ++terms;
    }
    EXPECT_EQ(expected, model.end()) << "terms missing after " << terms;
}

TEST(SegmentModel, TwentyThousandDocumentsOfEveryFieldType) {
    const Corpus corpus = build_corpus();
    SegmentFixture f(model_schema());
    SegmentWriter writer = open_writer(f, 50'000'000);
    // The document number serves as its opstamp, so finalize must return one stamp per document,
    // ending in kDocs - 1.
    for (std::uint32_t doc = 0; doc < kDocs; ++doc) MUST(writer.add_document({doc, corpus.docs[doc]}));
    const auto stamps = MUST(std::move(writer).finalize());
    ASSERT_EQ(stamps.size(), kDocs);
    EXPECT_EQ(stamps.back(), kDocs - 1);

    // The reader takes its document count from the meta, which is given the number of documents
    // written only here.
    const segment::SegmentMeta meta = f.segment.meta().with_max_doc(kDocs);
    const auto reader = MUST(SegmentReader::open(*f.directory, meta, f.segment.schema()));
    ASSERT_EQ(reader->max_doc(), kDocs);
    const Model& m = corpus.model;
    expect_field_matches(*reader, kBody, m.fields[kBody], true);
    expect_field_matches(*reader, kTitle, m.fields[kTitle], false);
    for (const F field : {kN, kI, kF, kB, kD, kIp, kRaw, kTag}) expect_field_matches(*reader, field, m.fields[field], false);
    expect_field_matches(*reader, kAttrs, m.fields[kAttrs], true);

    // Only these four fields have their tokens counted in build_corpus; the totals of the others
    // stay 0 there and say nothing.
    for (const F field : {kBody, kTitle, kN, kAttrs}) {
        EXPECT_EQ(MUST(reader->inverted_index(Field{field}))->total_num_tokens(), m.total_tokens[field]) << field;
    }
    for (const F field : {kBody, kTitle, kN}) {
        const FieldNormReader norms = MUST(reader->get_fieldnorms_reader(Field{field}));
        // The norms must match exactly. The longest body has 2 * 12 = 24 words, a title at most 5,
        // and n has 1 or 2 values.
        for (std::uint32_t doc = 0; doc < kDocs; doc += 97) EXPECT_EQ(norms.fieldnorm(doc), m.norms[field][doc]) << field;
    }
    EXPECT_FALSE(reader->get_fieldnorms_reader(Field{kAttrs})) << "JSON fields keep no norms";

    const auto fast = MUST(fastfield::FastFieldReaders::open(
        MUST(f.segment.open_read(segment::SegmentComponent::FastFields)), f.segment.schema()));
    const auto n_col = MUST(fast.column<std::uint64_t>("n")).value();
    const auto i_col = MUST(fast.column<std::int64_t>("i")).value();
    const auto f_col = MUST(fast.column<double>("f")).value();
    const auto b_col = MUST(fast.column<bool>("b")).value();
    const auto d_col = MUST(fast.column<columnar::DateTime>("d")).value();
    const auto ip_col = MUST(fast.column<columnar::Ipv6Addr>("ip")).value();
    // JSON numbers that fit take the signed column type.
    const auto json_col = MUST(fast.column<std::int64_t>("attrs.a.b")).value();
    // 13 and 7 share no factor, so the sample reaches documents with two values of n (0, 91, 182,
    // ...), where first() must give n and not n + 1.
    for (std::uint32_t doc = 0; doc < kDocs; doc += 13) {
        const FastRow& row = m.fast[doc];
        ASSERT_EQ(n_col.first(doc), row.n) << doc;
        ASSERT_EQ(i_col.first(doc), row.i) << doc;
        ASSERT_EQ(f_col.first(doc), row.f) << doc;
        ASSERT_EQ(b_col.first(doc), row.b) << doc;
        ASSERT_EQ(d_col.first(doc)->nanos, row.d_nanos) << doc;
        ASSERT_EQ(ip_col.first(doc), row.ip) << doc;
        ASSERT_EQ(json_col.first(doc), row.json_a_b) << doc;
    }

    const store::StoreReader store = MUST(reader->get_store_reader(store::kDocStoreCacheNumBlocks));
    // Reads the store in random order, with repeats, so the lookups jump between blocks instead of
    // running through them. The generator is separate from the corpus one.
    std::mt19937 rng(5);
    for (int k = 0; k < 2000; ++k) {
        const std::uint32_t doc = rng() % kDocs;
        ASSERT_EQ(MUST(store.get(doc)), m.stored[doc]) << doc;
    }
}

}  // namespace
}  // namespace fendra::indexer
