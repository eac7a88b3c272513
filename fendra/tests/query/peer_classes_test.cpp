// The query classes of the peer harness (bench/pares), on a corpus drawn the way its generator draws one (Zipf
// words, short titles, long bodies as sentences, the title and body as two values of one positional field, several
// segments): for every query of every class, the top 10 that the pruning loops find with one score floor shared
// across the segments (as the harness's program collects them) must be the top 10 of exhaustive scoring, the same
// documents in the same order, and the query's count the number of documents it matches. Every pruning shortcut (block
// bounds, skipped candidates, skipped position reads) must keep both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fendra/src/collector/top_score_collector.hpp"
#include "fendra/src/query/boolean_query/boolean_query.hpp"
#include "fendra/src/query/phrase_query/phrase_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

constexpr Field kPeerText{0};
constexpr std::size_t kPeerTop = 10;
constexpr std::uint32_t kPeerVocabulary = 6000;

Schema peer_schema() {
    SchemaBuilder b;
    b.add_text_field("text", TextOptions{}.set_indexing({IndexRecordOption::WithFreqsAndPositions, true, "default"}));
    TextOptions url;
    url.stored = true;
    b.add_text_field("url", url);
    return std::move(b).build();
}

std::string peer_word(std::uint32_t rank) { return "v" + std::to_string(rank); }

// Word ranks drawn with P(r) proportional to r^-1.1, as the harness's generator draws them.
class PeerZipf {
public:
    PeerZipf() {
        double sum = 0;
        for (std::uint32_t r = 1; r <= kPeerVocabulary; ++r) m_cumulative.push_back(sum += std::pow(r, -1.1));
    }
    std::uint32_t draw(std::mt19937& rng) const {
        const double u = std::uniform_real_distribution<double>(0, m_cumulative.back())(rng);
        return static_cast<std::uint32_t>(std::upper_bound(m_cumulative.begin(), m_cumulative.end(), u) -
                                          m_cumulative.begin()) + 1;
    }

private:
    std::vector<double> m_cumulative;
};

struct PeerDoc {
    std::vector<std::uint32_t> title;
    std::vector<std::uint32_t> body;
};

std::string peer_text(const std::vector<std::uint32_t>& ranks, bool sentences) {
    std::string out;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        if (i) out += (sentences && i % 13 == 0) ? ". " : (sentences && i % 7 == 0 ? ", " : " ");
        out += peer_word(ranks[i]);
    }
    return out;
}

struct PeerQuery {
    std::string cls;
    std::vector<std::string> words;
};

std::unique_ptr<Query> peer_query_of(const PeerQuery& q) {
    auto term = [](const std::string& w) {
        return std::make_unique<TermQuery>(Term::from_field_text(kPeerText, w), IndexRecordOption::WithFreqs);
    };
    if (q.words.size() == 1) return term(q.words.front());
    if (q.cls == "phrase2") {
        std::vector<Term> terms;
        for (const std::string& w : q.words) terms.push_back(Term::from_field_text(kPeerText, w));
        return std::make_unique<PhraseQuery>(PhraseQuery::from_terms(std::move(terms)));
    }
    const Occur occur = q.cls.starts_with("and") ? Occur::Must : Occur::Should;
    std::vector<QueryClause> clauses;
    for (const std::string& w : q.words) clauses.emplace_back(occur, term(w));
    return std::make_unique<BooleanQuery>(std::move(clauses));
}

// The top k of every segment in order, each starting from the floor the earlier ones reached: the harness's loop.
std::vector<ScoredDoc> peer_pruned_top(const Searcher& searcher, const Weight& weight) {
    const TopScoreCollector collector(kPeerTop);
    ScoreFloor floor;
    std::vector<TopScoreCollector::Fruit> fruits;
    for (std::uint32_t ord = 0; ord < searcher.segment_readers().size(); ++ord) {
        const SegmentReader& reader = searcher.segment_reader(ord);
        fruits.push_back(MUST(collector.collect_segment_with(
            ord, reader,
            [&](Score threshold, const PruningCallback& admit) {
                return weight.for_each_pruning(threshold, reader, admit);
            },
            &floor)));
    }
    return MUST(collector.merge_segment_results(std::move(fruits)));
}

// Every match scored, the best k by the result order.
std::vector<ScoredDoc> peer_exhaustive_top(const Searcher& searcher, const Weight& weight, std::size_t& matches) {
    std::vector<ScoredDoc> all;
    for (std::uint32_t ord = 0; ord < searcher.segment_readers().size(); ++ord) {
        const SegmentReader& reader = searcher.segment_reader(ord);
        MUST(weight.for_each(reader, [&](DocId d, Score s) {
            if (!reader.is_deleted(d)) all.push_back({s, {ord, d}});
        }));
    }
    matches = all.size();
    std::sort(all.begin(), all.end(), ranks_before);
    all.resize(std::min(all.size(), kPeerTop));
    return all;
}

// The classes of the harness's query file, scaled to this vocabulary: term_hi among the 20 most frequent words,
// term_mid ranks 200-1,500, term_lo 3,000 on, or2/or4 log-uniform ranks, and2/and3 words of one document's body,
// phrase2 two adjacent different words of one document's body.
std::vector<PeerQuery> peer_queries(std::mt19937& rng, const std::vector<PeerDoc>& docs, std::size_t per_class) {
    std::vector<PeerQuery> out;
    auto uniform = [&](std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
    };
    auto log_uniform = [&](std::uint32_t hi) {
        const double x = std::uniform_real_distribution<double>(0, std::log(hi + 1.0))(rng);
        return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::exp(x)), 1, hi);
    };
    auto distinct = [&](std::size_t k, auto&& draw) {
        std::vector<std::string> got;
        while (got.size() < k) {
            const std::string w = peer_word(draw());
            if (std::find(got.begin(), got.end(), w) == got.end()) got.push_back(w);
        }
        return got;
    };
    for (std::size_t i = 0; i < per_class; ++i) {
        out.push_back({"term_hi", {peer_word(uniform(1, 20))}});
        out.push_back({"term_mid", {peer_word(uniform(200, 1500))}});
        out.push_back({"term_lo", {peer_word(uniform(3000, kPeerVocabulary))}});
        out.push_back({"or2", distinct(2, [&] { return log_uniform(3000); })});
        out.push_back({"or4", distinct(4, [&] { return log_uniform(3000); })});
        for (const std::size_t k : {2u, 3u}) {
            const PeerDoc& d = docs[uniform(0, static_cast<std::uint32_t>(docs.size() - 1))];
            out.push_back({k == 2 ? "and2" : "and3", distinct(k, [&] {
                               return d.body[uniform(0, static_cast<std::uint32_t>(d.body.size() - 1))];
                           })});
        }
        const PeerDoc& d = docs[uniform(0, static_cast<std::uint32_t>(docs.size() - 1))];
        std::size_t p = uniform(0, static_cast<std::uint32_t>(d.body.size() - 2));
        for (int tries = 0; tries < 100 && d.body[p] == d.body[p + 1]; ++tries)
            p = uniform(0, static_cast<std::uint32_t>(d.body.size() - 2));
        if (d.body[p] != d.body[p + 1]) out.push_back({"phrase2", {peer_word(d.body[p]), peer_word(d.body[p + 1])}});
    }
    return out;
}

TEST(PeerClasses, PrunedTopTenAndCountsEqualExhaustiveScoringInEveryClass) {
    std::mt19937 rng(20240601);
    const PeerZipf zipf;
    std::lognormal_distribution<double> body_length(std::log(150.0), 0.6);
    TestIndex index(TestIndex::in_memory().directory(), peer_schema());
    std::vector<PeerDoc> all_docs;
    // Segments of unequal sizes, so that frequent words span several blocks of 128 and the floor carries over.
    for (const std::size_t size : {1700u, 900u, 2300u}) {
        std::vector<Document> segment;
        for (std::size_t i = 0; i < size; ++i) {
            PeerDoc d;
            const std::uint32_t title = std::uniform_int_distribution<std::uint32_t>(3, 10)(rng);
            const auto body = static_cast<std::size_t>(std::clamp(body_length(rng), 20.0, 1200.0));
            for (std::uint32_t k = 0; k < title; ++k) d.title.push_back(zipf.draw(rng));
            for (std::size_t k = 0; k < body; ++k) d.body.push_back(zipf.draw(rng));
            Document doc;
            doc.add_text(kPeerText, peer_text(d.title, false));
            doc.add_text(kPeerText, peer_text(d.body, true));
            doc.add_text(Field{1}, "https://exemplo.com.br/doc/" + std::to_string(all_docs.size()));
            segment.push_back(std::move(doc));
            all_docs.push_back(std::move(d));
        }
        index.add_documents(std::move(segment));
    }
    const std::vector<PeerQuery> queries = peer_queries(rng, all_docs, 40);
    for (const bool with_deletes : {false, true}) {
        std::vector<std::optional<std::vector<DocId>>> deleted(3);
        if (with_deletes) {
            deleted[0] = std::vector<DocId>{};
            for (DocId d = 0; d < 1700; d += 7) deleted[0]->push_back(d);
        }
        const Searcher searcher = index.searcher(deleted);
        std::size_t nonempty = 0, full = 0;
        for (const PeerQuery& q : queries) {
            SCOPED_TRACE(q.cls + ": " + q.words.front() + (q.words.size() > 1 ? " " + q.words[1] : "") +
                         (with_deletes ? " (deletes)" : ""));
            const std::unique_ptr<Query> query = peer_query_of(q);
            const auto weight = MUST(query->weight(ScoringContext::enabled(searcher)));
            std::size_t matches = 0;
            const std::vector<ScoredDoc> expected = peer_exhaustive_top(searcher, *weight, matches);
            // The documents and their order exactly; a score within a few ulps, since a disjunction's pruning
            // loop adds its words' scores in another order than the plain loop does.
            const std::vector<ScoredDoc> got = peer_pruned_top(searcher, *weight);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i].address, expected[i].address) << "rank " << i;
                ASSERT_NEAR(got[i].score, expected[i].score, std::abs(expected[i].score) * 1e-6f) << "rank " << i;
            }
            ASSERT_EQ(MUST(query->count(searcher)), matches);
            nonempty += !expected.empty();
            full += expected.size() == kPeerTop;
        }
        // The classes reached real work: nearly every query matches, most fill their top 10.
        EXPECT_GT(nonempty, queries.size() * 9 / 10);
        EXPECT_GT(full, queries.size() * 3 / 4);
    }
}

}  // namespace
}  // namespace fendra
