// A generated Zipf corpus written through the in-memory writers and the serializers, then read back through the
// readers and compared with a model: doc ids, frequencies, positions, seeks and block-max bounds of every term.
// 20,000 documents in the long run (QEL_TESTES_LONGOS=1); the ordinary run's 5,000 still give about a hundred terms
// two postings blocks and more (more than ten are checked below), the most frequent words some thirty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/fieldnorm/fieldnorms_writer.hpp"
#include "fendra/src/postings/inverted_index_reader.hpp"
#include "fendra/src/postings/postings_writer.hpp"
#include "fendra/tests/postings/postings_test_support.hpp"
#include "tests/comum/longo.hpp"

namespace fendra {
namespace {

using testing::Bytes;

// One document of a term as the model expects it. `positions` grows in token order, so its size is
// the term frequency in the text fields; for the JSON field it stays empty.
struct Occurrences {
    std::uint32_t doc;
    std::vector<std::uint32_t> positions;
};
// Field -> dictionary key -> documents.
using Model = std::map<std::uint32_t, std::map<Bytes, std::vector<Occurrences>>>;

// SetUp feeds each posting both to the writers and to `m_model`, so the model never depends on
// what the readers return. The check methods below only read this state and can run in any order.
class ZipfCorpus : public ::testing::Test {
protected:
    static inline const std::uint32_t kDocs = qel::testes::rodadas<std::uint32_t>(5'000, 20'000);
    static constexpr std::size_t kVocabulary = 3000;

    // Documents are fed in ascending id order, which `add` relies on. A fatal failure here makes
    // gtest skip the test body, so the checks never see empty optionals.
    void SetUp() override {
        const Schema schema = testing::three_option_schema();
        IndexingContext ctx(1 << 12);
        auto writers = PerFieldPostingsWriter::for_schema(schema);
        FieldNormsWriter norms = FieldNormsWriter::for_schema(schema);
        std::mt19937 rng(11);
        std::vector<double> weights(kVocabulary);
        // Word i has weight 1/(i+1), so "w0" is drawn twice as often as "w1" and ten times as
        // often as "w9". That gives a few long lists and many short ones from one fixed seed.
        for (std::size_t i = 0; i < kVocabulary; ++i) weights[i] = 1.0 / static_cast<double>(i + 1);
        std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
        const std::uint32_t path = ctx.get_or_allocate_path_id("n");

        for (std::uint32_t doc = 0; doc < kDocs; ++doc) {
            // Text fields 0 (basic), 1 (freq) and 2 (positions) get the same tokens.
            const std::uint32_t len = 1 + rng() % 30;
            // The length is drawn once per document and shared by the three fields, while
            // `zipf(rng)` runs again for each field, so the model has to keep every field's lists
            // separately.
            for (std::uint32_t f = 0; f < 3; ++f) {
                for (std::uint32_t pos = 0; pos < len; ++pos) {
                    const std::string word = "w" + std::to_string(zipf(rng));
                    const Term term = Term::from_field_text(Field{f}, word);
                    writers.get_for_field(Field{f}).subscribe(doc, pos, term.serialized(), ctx);
                    // The model key is the bare word, since each field has its own dictionary; the
                    // writer takes the serialized term instead.
                    add(f, Bytes(word.begin(), word.end()), doc, pos);
                }
                norms.record(doc, Field{f}, len);
            }
            // The JSON field: a number leaf under path "n" in every third document (documents only).
            if (doc % 3 == 0) {
                // The writer's key names the path by its id, cut to one byte, so the id must stay
                // below 256; "n" is the only path this fixture allocates. The type byte 'u' sits
                // at index 9, where the copy below starts.
                Bytes key = {0, 0, 0, 3, 'j', 0, 0, 0, static_cast<std::uint8_t>(path), 'u'};
                const std::uint64_t value = doc % 7;
                // The value goes in big-endian: document 9 gives 9 % 7 = 2, written as seven zero
                // bytes and then 2. Multiples of 3 reach every remainder, so the field ends up
                // with seven terms of about 238 documents each in the ordinary run.
                for (int i = 7; i >= 0; --i) key.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
                writers.get_for_field(Field{3}).subscribe(doc, 0, key, ctx);
                // In the dictionary the path's text and a zero byte stand in place of the field,
                // the 'j' and the path id, followed by the same type byte and value.
                Bytes dict_key = {'n', 0};
                dict_key.insert(dict_key.end(), key.begin() + 9, key.end());
                add(3, dict_key, doc, std::nullopt);
            }
        }
        norms.fill_up_to_max_doc(kDocs);
        // The norms are written and reopened first because serializing the postings takes the
        // opened readers. The block-max check later scores with these same norms.
        ASSERT_TRUE(norms.serialize(FieldNormsSerializer(directory::CompositeWrite(MUST(m_dir.open_write("n")))),
                                    nullptr)
                        .has_value());
        m_norms = MUST(FieldNormReaders::open(MUST(m_dir.open_read("n"))));
        m_files.emplace(schema);
        ASSERT_TRUE(serialize_postings(ctx, schema, writers, &*m_norms, nullptr, m_files->serializer()).has_value());
        // The files have to be closed before `reader` opens their sections.
        m_files->close();
    }

    // Looks only at the last entry, so documents must come in order for a key. A word at positions
    // 2 and 7 of document 4 becomes one entry {4, {2, 7}}; without `pos` only the document is
    // noted.
    void add(std::uint32_t field, const Bytes& key, std::uint32_t doc, std::optional<std::uint32_t> pos) {
        auto& docs = m_model[field][key];
        if (docs.empty() || docs.back().doc != doc) docs.push_back({doc, {}});
        if (pos) docs.back().positions.push_back(*pos);
    }

    // `option` says how the field is taken to be recorded; what a caller wants from a term is a
    // separate argument of each read.
    InvertedIndexReader reader(std::uint32_t field, IndexRecordOption option) const {
        return MUST(InvertedIndexReader::create(MUST(TermDictionary::open_typed(*m_files->terms().open_read(field))),
                                                *m_files->postings().open_read(field),
                                                *m_files->positions().open_read(field), option));
    }

    void EveryTermReadsBackItsDocumentsFrequenciesAndPositions();
    void RandomSeeksEqualLowerBoundOnTheModel();
    void EveryBlockMaxBoundsTheTrueMaximumOfItsBlock();
    void RequestsAreLoweredToWhatTheFieldRecorded();

    directory::RamDirectory m_dir;
    std::optional<FieldNormReaders> m_norms;
    std::optional<testing::SegmentFiles> m_files;
    Model m_model;
};

void ZipfCorpus::EveryTermReadsBackItsDocumentsFrequenciesAndPositions() {
    // Indexed by field id, the last entry being the JSON field.
    const IndexRecordOption options[] = {IndexRecordOption::Basic, IndexRecordOption::WithFreqs,
                                         IndexRecordOption::WithFreqsAndPositions, IndexRecordOption::Basic};
    std::size_t multi_block_terms = 0;
    std::vector<std::uint32_t> positions;
    for (const auto& [field, terms] : m_model) {
        const InvertedIndexReader r = reader(field, options[field]);
        // Equal counts, together with finding every model key below, rule out extra terms in the
        // dictionary.
        EXPECT_EQ(r.terms().num_terms(), terms.size());
        for (const auto& [key, docs] : terms) {
            const TermInfo info = *MUST(r.terms().get(key));
            ASSERT_EQ(info.doc_freq, docs.size());
            multi_block_terms += docs.size() >= 256;
            // Asks for everything in every field, so fields that recorded less must still open and
            // give empty positions.
            SegmentPostings postings = MUST(r.read_postings(info, IndexRecordOption::WithFreqsAndPositions));
            for (const Occurrences& occ : docs) {
                ASSERT_EQ(postings.doc(), occ.doc) << field;
                if (field == 1 || field == 2) { ASSERT_EQ(postings.term_freq(), occ.positions.size()); }
                if (field == 2) {
                    postings.positions(positions);
                    ASSERT_EQ(positions, occ.positions);
                } else {
                    // Fields come in id order, so at field 3 the vector still holds positions from
                    // field 2 and the call has to clear it.
                    postings.positions(positions);
                    ASSERT_TRUE(positions.empty());
                }
                postings.advance();
            }
            EXPECT_EQ(postings.doc(), kTerminated);
        }
    }
    // Keeps the corpus honest: if it shrank until lists fitted in one block, the block crossings
    // above would go untested. A word counts once per field.
    EXPECT_GT(multi_block_terms, 10u);
}

void ZipfCorpus::RandomSeeksEqualLowerBoundOnTheModel() {
    const InvertedIndexReader r = reader(2, IndexRecordOption::WithFreqsAndPositions);
    std::mt19937 rng(5);
    std::vector<std::uint32_t> positions;
    for (const auto& [key, docs] : m_model.at(2)) {
        if (docs.size() < 20) continue;
        std::vector<std::uint32_t> ids;
        for (const auto& o : docs) ids.push_back(o.doc);
        const TermInfo info = *MUST(r.terms().get(key));
        SegmentPostings postings = MUST(r.read_postings(info, IndexRecordOption::WithFreqsAndPositions));
        std::uint32_t target = 0;
        for (;;) {
            // The step can be 0 or stop short of the current document. After target 130 lands on
            // 500, a target of 300 must leave the cursor on 500.
            target += rng() % 400;
            const auto it = std::lower_bound(ids.begin(), ids.end(), target);
            const std::uint32_t expected = it == ids.end() ? kTerminated : *it;
            ASSERT_EQ(postings.seek(target), expected) << target;
            // Must come before the positions are read, because `it` is then the end and would
            // index past `docs`.
            if (expected == kTerminated) break;
            // Positions after a seek come from the right offset of the stream.
            postings.positions(positions);
            ASSERT_EQ(positions, docs[static_cast<std::size_t>(it - ids.begin())].positions);
        }
    }
}

// A bound below a real score would let a search skip a block that holds a better hit, so each
// block's bound is compared with the best score computed document by document.
void ZipfCorpus::EveryBlockMaxBoundsTheTrueMaximumOfItsBlock() {
    for (std::uint32_t field : {1u, 2u}) {
        const InvertedIndexReader r = reader(field, field == 1 ? IndexRecordOption::WithFreqs
                                                               : IndexRecordOption::WithFreqsAndPositions);
        const FieldNormReader norms = *MUST(m_norms->get_field(Field{field}));
        const float average = static_cast<float>(r.total_num_tokens()) / static_cast<float>(kDocs);
        for (const auto& [key, docs] : m_model.at(field)) {
            // Shorter lists have no full block, so the exact comparison below would have nothing
            // to check.
            if (docs.size() < 128) continue;
            const TermInfo info = *MUST(r.terms().get(key));
            const Bm25Weight weight =
                Bm25Weight::for_idf(bm25_idf(info.doc_freq, kDocs), average);
            BlockSegmentPostings blocks = MUST(r.read_block_postings(info, IndexRecordOption::WithFreqs));
            while (!blocks.docs().empty()) {
                const float bound = blocks.block_max_score(norms, weight);
                float best = 0.0f;
                for (std::size_t i = 0; i < blocks.docs().size(); ++i)
                    best = std::max(best, weight.score(norms.fieldnorm_id(blocks.doc(i)), blocks.freq(i)));
                ASSERT_GE(bound, best);
                // Compared without tolerance: for a full block the bound has to be the very score
                // of one of its documents. The tail only has to stay at or above its best.
                if (blocks.skip_reader().block_info().bit_packed) { ASSERT_EQ(bound, best); }  // the writer keeps the max
                blocks.advance();
            }
        }
    }
}

void ZipfCorpus::RequestsAreLoweredToWhatTheFieldRecorded() {
    // The smallest key in byte order is "w0", also the likeliest word, so the lookups in fields 0
    // and 2 below find it too.
    const auto& [key, docs] = *m_model.at(1).begin();
    const InvertedIndexReader freq = reader(1, IndexRecordOption::WithFreqs);
    SegmentPostings p = MUST(freq.read_postings(*MUST(freq.terms().get(key)), IndexRecordOption::WithFreqsAndPositions));
    EXPECT_FALSE(p.has_positions());
    EXPECT_EQ(p.term_freq(), docs[0].positions.size());
    const InvertedIndexReader basic = reader(0, IndexRecordOption::Basic);
    SegmentPostings b = MUST(basic.read_postings(*MUST(basic.terms().get(key)), IndexRecordOption::WithFreqs));
    EXPECT_EQ(b.term_freq(), 1u);
    const InvertedIndexReader pos = reader(2, IndexRecordOption::WithFreqsAndPositions);
    SegmentPostings only_docs = MUST(pos.read_postings(*MUST(pos.terms().get(key)), IndexRecordOption::Basic));
    // SkipFreq means frequencies are stored but were not asked for; NoFreq, for the JSON term
    // below, means the term has none to read.
    EXPECT_EQ(only_docs.block_cursor().freq_reading_option(), FreqReadingOption::SkipFreq);
    EXPECT_FALSE(only_docs.has_positions());
    // The JSON number term in a positions field: 5-byte skip entries, frequencies read as 1.
    const InvertedIndexReader json = reader(3, IndexRecordOption::WithFreqsAndPositions);
    const auto& [json_key, json_docs] = *m_model.at(3).begin();
    SegmentPostings j = MUST(json.read_postings(*MUST(json.terms().get(json_key)), IndexRecordOption::WithFreqs));
    EXPECT_EQ(j.block_cursor().freq_reading_option(), FreqReadingOption::NoFreq);
    EXPECT_EQ(j.doc(), json_docs[0].doc);
    EXPECT_EQ(j.term_freq(), 1u);
}

// One test for the four checks: building the corpus is the costly part, and each test runs in its own process.
TEST_F(ZipfCorpus, ReadsBackAsTheModel) {
    {
        // The trace puts the check's name on its failures and ends with the braces. A failed
        // ASSERT leaves only that method, so the later checks still run.
        SCOPED_TRACE("EveryTermReadsBackItsDocumentsFrequenciesAndPositions");
        EveryTermReadsBackItsDocumentsFrequenciesAndPositions();
    }
    {
        SCOPED_TRACE("RandomSeeksEqualLowerBoundOnTheModel");
        RandomSeeksEqualLowerBoundOnTheModel();
    }
    {
        SCOPED_TRACE("EveryBlockMaxBoundsTheTrueMaximumOfItsBlock");
        EveryBlockMaxBoundsTheTrueMaximumOfItsBlock();
    }
    {
        SCOPED_TRACE("RequestsAreLoweredToWhatTheFieldRecorded");
        RequestsAreLoweredToWhatTheFieldRecorded();
    }
}

}  // namespace
}  // namespace fendra
