// Merged postings against a model built from the merged segment's own stored documents: every term's documents,
// frequencies and positions, for lists on both sides of one 128-document block in every input, with and without
// deletes, stacked and interleaved by a sort field.
#include "fendra/src/indexer/merger/postings_merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "fendra/tests/indexer/merge_test_support.hpp"

namespace fendra::indexer {
namespace {

using namespace fendra::indexer::testing;

constexpr int kVocabulary = 24;

// Word k is in about 1 document in (k + 1) / 2, so some words reach every 128-document boundary in a segment of
// a few hundred documents while others stay short; each document also has a word of its own.
std::vector<Doc> random_docs(std::mt19937& random, int segment, int count, std::uint64_t score_base) {
    std::vector<Doc> docs;
    for (int i = 0; i < count; ++i) {
        std::string title = "d" + std::to_string(segment) + "x" + std::to_string(i);
        for (int k = 0; k < kVocabulary; ++k) {
            if (random() % static_cast<unsigned>(k + 2) >= 2) continue;
            // Some words come back later in the same title: frequencies above 1, positions apart.
            const unsigned repeats = 1 + random() % 3;
            for (unsigned r = 0; r < repeats; ++r) title += " w" + std::to_string(k);
        }
        title += " w0";
        const std::string tag = random() % 3 == 0 ? "" : "t" + std::to_string(random() % 5);
        docs.push_back({title, tag, score_base + random() % 1000});
    }
    return docs;
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The title postings the merged segment must hold, from its stored titles.
std::map<std::string, std::vector<Posting>> model_of(const std::vector<std::string>& titles) {
    std::map<std::string, std::vector<Posting>> model;
    for (std::uint32_t d = 0; d < titles.size(); ++d) {
        const std::vector<std::string> words = words_of(titles[d]);
        for (std::uint32_t p = 0; p < words.size(); ++p) {
            std::vector<Posting>& list = model[words[p]];
            if (list.empty() || list.back().doc != d) list.push_back({d, 0, {}});
            ++list.back().term_freq;
            list.back().positions.push_back(p);
        }
    }
    return model;
}

struct MergeCase {
    const char* name;
    std::vector<int> sizes;                  // documents per input segment
    std::map<int, int> delete_every;         // input -> every n-th document deleted
    std::optional<Order> order;              // a sort field: inputs overlap, so documents interleave
    MappingKind kind;
};

TEST(PostingsMerge, EveryTermMatchesTheMergedDocuments) {
    const std::vector<MergeCase> cases = {
        {"stacked: a long input, a tiny one, a middle one", {300, 2, 140}, {}, std::nullopt, MappingKind::Stacked},
        {"stacked: many one-document inputs after a long one", {260, 1, 1, 1, 1, 1, 1, 1}, {}, std::nullopt,
         MappingKind::Stacked},
        {"deletes in the long input only", {300, 2, 140}, {{0, 3}}, std::nullopt, MappingKind::StackedAlive},
        {"deletes in a short input only", {200, 40}, {{1, 2}}, std::nullopt, MappingKind::StackedAlive},
        {"sorted ascending, overlapping values", {200, 3, 150}, {}, Order::Asc, MappingKind::Shuffled},
        {"sorted descending with deletes", {180, 130}, {{1, 4}}, Order::Desc, MappingKind::Shuffled},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        IndexSettings settings;
        if (c.order) settings.sort_by_field = IndexSortByField{"score", *c.order};
        MergeFixture f(merge_schema(), settings);
        std::vector<Segment> inputs;
        std::multiset<std::string> alive_titles;
        std::map<std::string, std::string> tag_of;
        for (std::size_t s = 0; s < c.sizes.size(); ++s) {
            const std::vector<Doc> docs = random_docs(random, static_cast<int>(s), c.sizes[s], 0);
            Segment segment = f.write(docs);
            std::vector<std::uint32_t> deleted;
            // The writer may have sorted the segment: deletes follow its stored order.
            const std::vector<std::string> stored = f.titles(segment);
            if (auto it = c.delete_every.find(static_cast<int>(s)); it != c.delete_every.end()) {
                for (std::uint32_t d = 0; d < stored.size(); d += static_cast<std::uint32_t>(it->second)) {
                    deleted.push_back(d);
                }
                segment = f.delete_docs(segment, deleted);
            }
            for (std::uint32_t d = 0; d < stored.size(); ++d) {
                if (!std::ranges::binary_search(deleted, d)) alive_titles.insert(stored[d]);
            }
            for (const Doc& doc : docs) tag_of[doc.title] = doc.tag;
            inputs.push_back(std::move(segment));
        }
        {
            IndexMerger merger = MUST(IndexMerger::open(f.schema(), f.settings(), inputs));
            const auto mapping = MUST(compute_merge_doc_id_mapping(merger.readers(), f.settings().sort_by_field));
            ASSERT_EQ(mapping.kind, c.kind);
        }
        const Segment merged = f.merge(inputs);
        const std::vector<std::string> titles = f.titles(merged);
        ASSERT_EQ(std::multiset<std::string>(titles.begin(), titles.end()), alive_titles);

        bool long_list = false, short_list = false;
        for (const auto& [word, expected] : model_of(titles)) {
            SCOPED_TRACE(word);
            (expected.size() >= 128 ? long_list : short_list) = true;
            ASSERT_EQ(f.postings(merged, kTitle, word), expected);
        }
        EXPECT_TRUE(long_list && short_list) << "the fixture must reach both kinds of list";

        // Basic records: documents only, no frequencies and no positions.
        std::map<std::string, std::vector<Posting>> tags;
        for (std::uint32_t d = 0; d < titles.size(); ++d) {
            const std::string& tag = tag_of.at(titles[d]);
            if (!tag.empty()) tags[tag].push_back({d, 0, {}});
        }
        for (const auto& [tag, expected] : tags) EXPECT_EQ(f.postings(merged, kTag, tag), expected) << tag;
    }
}

}  // namespace
}  // namespace fendra::indexer
