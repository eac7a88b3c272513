// The log merge policy's levels and the merge-operation inventory that keeps a segment in one merge at a time.
#include "fendra/src/indexer/merge_policy.hpp"

#include <gtest/gtest.h>

#include "fendra/src/indexer/merge_operation.hpp"

namespace fendra::indexer {
namespace {

using segment::SegmentId;
using segment::SegmentMeta;

// max_doc counts deleted documents too, so the live size of {1000, 600} is 400. A case that gives
// one number, such as {1000}, has no deletes.
struct Seg {
    std::uint32_t max_doc;
    std::uint32_t deleted = 0;
};

// Records for the sizes, with ids 0, 1, 2 ... (in the given order) so candidates can be written as positions.
class Segments {
public:
    // The ids are random, so the cases can't name them. The records stay in input order in
    // m_metas, which is what lets positions() turn an id back into an index.
    explicit Segments(const std::vector<Seg>& sizes) : m_inventory(segment::SegmentMetaInventory::create()) {
        for (const Seg& s : sizes) {
            SegmentMeta meta = m_inventory->new_segment_meta(SegmentId::generate_random(), s.max_doc);
            // A segment without deletes keeps its record as created, with no delete information at
            // all. The opstamp 1 is a filler: the cases depend on the number of deletes, not on
            // when they happened.
            if (s.deleted > 0) meta = meta.with_delete_meta(s.deleted, 1);
            m_metas.push_back(meta);
        }
    }
    [[nodiscard]] const std::vector<SegmentMeta>& metas() const { return m_metas; }
    // The result keeps the order of the candidates and of the ids inside each one, so a comparison
    // with it checks both orders. An id that matches no record adds nothing, which shows up as a
    // shorter list.
    [[nodiscard]] std::vector<std::vector<std::size_t>> positions(const std::vector<MergeCandidate>& candidates) const {
        std::vector<std::vector<std::size_t>> out;
        for (const MergeCandidate& c : candidates) {
            out.emplace_back();
            for (const SegmentId& id : c.segment_ids) {
                for (std::size_t i = 0; i < m_metas.size(); ++i)
                    if (m_metas[i].id() == id) out.back().push_back(i);
            }
        }
        return out;
    }

private:
    std::shared_ptr<segment::SegmentMetaInventory> m_inventory;
    std::vector<SegmentMeta> m_metas;
};

std::vector<Seg> repeat(std::size_t n, Seg s) { return std::vector<Seg>(n, s); }

// The first list comes in by value and is extended in place, so the caller's vector is left alone
// and the second list's positions start at a.size().
std::vector<Seg> concat(std::vector<Seg> a, const std::vector<Seg>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The two thresholds come last and default to the policy's own constants, so a case spells them
// out only where it depends on them.
struct PolicyCase {
    const char* name;
    std::vector<Seg> segments;
    std::vector<std::vector<std::size_t>> candidates;
    std::size_t min_num_segments = LogMergePolicy::kDefaultMinNumSegments;
    float del_ratio = LogMergePolicy::kDefaultDelDocsRatioBeforeMerge;
};

TEST(LogMergePolicy, Levels) {
    // In the {200000, 150000} case the first segment has 50,000 live documents. Ordered by live
    // size, 100,000 and 90,000 would come first and 50,000 would fall a full 1.0 below the top,
    // past the 0.75 level width: groups of two and one, both under the minimum of 3. Ordered by
    // max_doc it comes first, and the two larger live sizes join its level.
    const std::vector<PolicyCase> cases = {
        {"no segment", {}, {}},
        {"seven small segments: no level is full", repeat(7, {1000}), {}},
        {"the eighth small segment makes one candidate of all (each counts as 10,000)", repeat(8, {1000}),
         {{0, 1, 2, 3, 4, 5, 6, 7}}},
        {"100,000 and 60,000 share a level (log2 difference 0.74)", {{100000}, {60000}}, {{0, 1}}, 2},
        {"100,000 and 50,000 do not (difference 1.0)", {{100000}, {50000}}, {}, 2},
        {"a segment over 10,000,000 live documents is never merged", concat({{20000000}}, repeat(8, {1000})),
         {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"levels from the largest down, the larger level first", concat(repeat(8, {10000}), repeat(8, {100000})),
         {{8, 9, 10, 11, 12, 13, 14, 15}, {0, 1, 2, 3, 4, 5, 6, 7}}},
        {"equal max_doc keep the input order", {{5000}, {7000}, {5000}}, {{1, 0, 2}}, 3},
        {"sizes count live documents, the order max_doc: a segment with many deletes opens a lower level early",
         {{200000, 150000}, {100000}, {90000}}, {{0, 1, 2}}, 3},
        {"a deleted fraction above the ratio forces its level", {{1000, 600}, {1000}}, {{0, 1}}, 8, 0.5f},
        {"a deleted fraction equal to the ratio does not", {{1000, 500}, {1000}}, {}, 8, 0.5f},
        {"with the default ratio deletes never force a merge", {{1000, 1000}, {1000}}, {}},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new policy for each case keeps one case's thresholds out of the next.
        LogMergePolicy policy;
        policy.set_min_num_segments(c.min_num_segments);
        policy.set_del_docs_ratio_before_merge(c.del_ratio);
        const Segments segments(c.segments);
        EXPECT_EQ(segments.positions(policy.compute_merge_candidates(segments.metas())), c.candidates);
    }
}

TEST(LogMergePolicy, DebugTextListsTheFieldsInOrder) {
    EXPECT_EQ(LogMergePolicy().debug(),
              "LogMergePolicy { min_num_segments: 8, max_docs_before_merge: 10000000, min_layer_size: 10000, "
              "level_log_size: 0.75, del_docs_ratio_before_merge: 1.0 }");
    // Twenty tiny segments are well past the default minimum of 8 for one level, so the empty
    // result comes from NoMergePolicy and not from too few inputs.
    const Segments segments(repeat(20, {10}));
    EXPECT_TRUE(NoMergePolicy().compute_merge_candidates(segments.metas()).empty());
}

TEST(MergeOperationInventory, ASegmentIsInMergeWhileAnOperationNamesIt) {
    MergeOperationInventory inventory;
    const SegmentId a = SegmentId::generate_random(), b = SegmentId::generate_random(), c = SegmentId::generate_random();
    // Held in an optional so that reset() can drop this handle in the middle of the test, while
    // the copy made from it is still alive.
    std::optional<MergeOperation> first = inventory.create(7, std::vector{a, b});
    {
        const MergeOperation second = inventory.create(9, std::vector{c});
        EXPECT_EQ(inventory.list().size(), 2u);
        EXPECT_EQ(inventory.segments_in_merge().size(), 3u);
        const MergeOperation copy = *first;  // a second handle keeps the same record
        first.reset();
        // The first handle is gone by now, so segment a can be listed only because the copy still
        // holds the record.
        EXPECT_EQ(inventory.segments_in_merge().count(a), 1u);
        EXPECT_EQ(copy.target_opstamp(), 7u);
        EXPECT_EQ(copy.segment_ids(), (std::vector{a, b}));
    }
    // The closing brace destroyed both second and copy, and first was reset before. The inventory
    // therefore tracks operations without keeping them alive itself.
    EXPECT_TRUE(inventory.list().empty()) << "dropping the last handles frees the segments";
    EXPECT_TRUE(inventory.segments_in_merge().empty());
}

}  // namespace
}  // namespace fendra::indexer
