// Searches over a segment whose postings file (.idx) was damaged: each either fails with the engine's damaged-data
// error or gives exactly what the undamaged segment gives (a top-k search may skip the damaged block by its
// bounds alone). None may abort on a document past the segment's end, loop forever on skip data that does not
// move forward, or quietly answer from damaged documents.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "fendra/src/collector/any_term_search.hpp"
#include "fendra/src/collector/top_score_collector.hpp"
#include "fendra/src/query/boolean_query/boolean_query.hpp"
#include "fendra/src/query/phrase_query/phrase_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/postings/damage_postings.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra::damaged_postings {
namespace {

using namespace fendra::testing;

constexpr std::uint32_t kDocs = 2000;

// "common" in every document (15 full blocks and a tail of 80), "even" in every other one, "sparse" in every
// ninth (one full block and a tail of 95), "rare" in every fortieth (a tail alone). Document 0 holds the first
// two many times over, so a top-1 search soon has a threshold that later blocks cannot beat and skips them.
std::vector<TestDoc> documents() {
    std::vector<TestDoc> docs;
    for (std::uint32_t d = 0; d < kDocs; ++d) {
        std::string body = "common";
        if (d % 2 == 0) body += " even";
        if (d % 9 == 0) body += " sparse";
        if (d % 40 == 0) body += " rare";
        for (std::uint32_t k = 0; k <= d % 4; ++k) body += " f" + std::to_string(d % 13);
        if (d == 0)
            for (int k = 0; k < 30; ++k) body += " common even";
        docs.push_back({body, "u" + std::to_string(d)});
    }
    return docs;
}

Term body(const char* word) { return Term::from_field_text(kBody, word); }

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{bytes[at + i]} << (8 * i);
    return v;
}

std::string printed(const std::vector<ScoredDoc>& hits) {
    std::ostringstream out;
    for (const ScoredDoc& h : hits) out << h.address.segment_ord << ':' << h.address.doc_id << '=' << h.score << ' ';
    return out.str();
}

template <typename T>
FendraResult<std::string> as_text(FendraResult<T> result) {
    if (!result) return std::unexpected(std::move(result).error());
    if constexpr (std::is_same_v<T, std::vector<ScoredDoc>>) {
        return printed(*result);
    } else {
        return std::to_string(*result);
    }
}

std::unique_ptr<Query> term_query(const char* word) {
    return std::make_unique<TermQuery>(body(word), IndexRecordOption::WithFreqs);
}

std::unique_ptr<Query> two_clauses(Occur occur, const char* a, const char* b) {
    std::vector<QueryClause> clauses;
    clauses.emplace_back(occur, term_query(a));
    clauses.emplace_back(occur, term_query(b));
    return std::make_unique<BooleanQuery>(std::move(clauses));
}

struct Search {
    const char* name;
    std::vector<const char*> words;  // the terms it reads
    bool reads_every_block;          // a count: it cannot skip the damaged block
    std::function<FendraResult<std::string>(const Searcher&)> run;
};

std::vector<Search> searches() {
    const auto terms = [](std::vector<const char*> words) {
        std::vector<Term> out;
        for (const char* w : words) out.push_back(body(w));
        return out;
    };
    const PhraseQuery phrase = PhraseQuery::from_terms({body("common"), body("even")});
    return {
        {"count of any term", {"common", "even"}, true,
         [=](const Searcher& s) { return as_text(count_any_term(s, terms({"common", "even"}))); }},
        {"count of any term, sparse", {"sparse", "rare"}, true,
         [=](const Searcher& s) { return as_text(count_any_term(s, terms({"sparse", "rare"}))); }},
        {"top document of any term", {"common", "even", "sparse"}, false,
         [=](const Searcher& s) { return as_text(search_any_term(s, terms({"common", "even", "sparse"}), 1)); }},
        {"top documents of one term", {"common"}, false,
         [](const Searcher& s) { return as_text(s.search(*term_query("common"), TopScoreCollector(3))); }},
        {"top documents of a short term", {"rare"}, false,
         [](const Searcher& s) { return as_text(s.search(*term_query("rare"), TopScoreCollector(3))); }},
        {"top documents of a conjunction", {"common", "sparse"}, false,
         [](const Searcher& s) {
             return as_text(s.search(*two_clauses(Occur::Must, "common", "sparse"), TopScoreCollector(5)));
         }},
        {"count of a union", {"sparse", "even"}, true,
         [](const Searcher& s) { return as_text(two_clauses(Occur::Should, "sparse", "even")->count(s)); }},
        {"top documents of a phrase", {"common", "even"}, false,
         [=](const Searcher& s) { return as_text(s.search(phrase, TopScoreCollector(5))); }},
        {"count of a phrase", {"common", "even"}, true, [=](const Searcher& s) { return as_text(phrase.count(s)); }},
    };
}

// Whether found on opening the term's postings or in a later block, the damage names the segment.
bool is_damage_error(const FendraError& e, const segment::SegmentMeta& meta) {
    const DataCorruption* record = e.data_corruption_record();
    return record && record->comment().rfind("postings of segment " + meta.id().short_uuid_string() + ": ", 0) == 0;
}

TEST(DamagedPostings, EverySearchFailsWithTheDamageOrAnswersAsIfUndamaged) {
    struct Case {
        const char* name;
        const char* word;
        PostingsDamager damage;
    };
    const Case cases[] = {
        {"a tail document past the segment's end", "common",
         [](std::span<std::uint8_t> b, const PostingsLayout& l) { b[l.tail_start + 79] = 0xFF; }},
        {"a tail document repeated", "common",
         [](std::span<std::uint8_t> b, const PostingsLayout& l) { b[l.tail_start + 40] = 0x80; }},
        {"a full block running past the segment's end", "sparse",
         [](std::span<std::uint8_t> b, const PostingsLayout& l) {
             std::fill(b.begin() + l.block_starts[0], b.begin() + l.block_starts[0] + 64, 0xFF);
         }},
        {"a full block ending before its skip entry says", "sparse",
         [](std::span<std::uint8_t> b, const PostingsLayout& l) {
             std::fill(b.begin() + l.block_starts[0], b.begin() + l.block_starts[0] + 64, 0x00);
         }},
        {"a skip entry ending past every document", "common",
         [](std::span<std::uint8_t> b, const PostingsLayout& l) {
             set_u32_le(b, l.skip_start + 3 * l.entry_size, 0xFFFFFFFFu);
         }},
        {"a skip entry ending before the one before it", "common",
         [](std::span<std::uint8_t> b, const PostingsLayout& l) {
             set_u32_le(b, l.skip_start + 2 * l.entry_size, u32_at(b, l.skip_start));
         }},
        {"a short list's document past the segment's end", "rare",
         [](std::span<std::uint8_t> b, const PostingsLayout&) { b[49] = 0xFF; }},
    };
    TestIndex clean_index = TestIndex::in_memory();
    clean_index.add_segment(documents());
    const Searcher clean = clean_index.searcher();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestIndex index = TestIndex::in_memory();
        const segment::SegmentMeta meta = index.add_segment(documents());
        damage_postings(*index.directory(), meta, index.schema(), body(c.word), c.damage);
        const Searcher damaged = index.searcher();
        for (const Search& search : searches()) {
            SCOPED_TRACE(search.name);
            const FendraResult<std::string> expected = search.run(clean);
            ASSERT_TRUE(expected.has_value()) << expected.error().debug();
            const FendraResult<std::string> got = search.run(damaged);
            const bool reads_damaged =
                std::find_if(search.words.begin(), search.words.end(),
                             [&](const char* w) { return std::string_view(w) == c.word; }) != search.words.end();
            if (!reads_damaged) {
                ASSERT_TRUE(got.has_value()) << got.error().debug();
                EXPECT_EQ(*got, *expected);
            } else if (!got.has_value()) {
                EXPECT_TRUE(is_damage_error(got.error(), meta)) << got.error().debug();
            } else {
                EXPECT_FALSE(search.reads_every_block) << "answered " << *got;
                EXPECT_EQ(*got, *expected) << "an answer read from damaged documents";
            }
        }
    }
}

}  // namespace
}  // namespace fendra::damaged_postings
