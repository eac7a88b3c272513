/*
 * Picks groups of similarly sized segments to merge. Segments above the document limit drop out
 * first; the rest are sorted by size, cut into levels on a log2 scale, and each level that is full
 * enough or has a member with too many deletes becomes one candidate.
 */
#include "fendra/src/indexer/merge_policy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fendra-common/src/json_value.hpp"

namespace fendra::indexer {

std::string LogMergePolicy::debug() const {
    return "LogMergePolicy { min_num_segments: " + std::to_string(m_min_num_segments) +
           ", max_docs_before_merge: " + std::to_string(m_max_docs_before_merge) +
           ", min_layer_size: " + std::to_string(m_min_layer_size) +
           ", level_log_size: " + json::format_f64(m_level_log_size) +
           ", del_docs_ratio_before_merge: " + json::format_f64(m_del_docs_ratio_before_merge) + " }";
}

std::vector<MergeCandidate> LogMergePolicy::compute_merge_candidates(
    std::span<const segment::SegmentMeta> metas) const {
    std::vector<const segment::InnerSegmentMeta*> segments;
    segments.reserve(metas.size());
    for (const segment::SegmentMeta& meta : metas) segments.push_back(&meta.inner());

    // The setting is compared as a 32-bit count, as document counts are.
    const auto max_docs = static_cast<std::uint32_t>(m_max_docs_before_merge);
    std::vector<const segment::InnerSegmentMeta*> sorted;
    sorted.reserve(segments.size());
    for (const segment::InnerSegmentMeta* meta : segments) {
        // A record whose deletes exceed max_doc (meta.json is read unchecked) counts as empty, not as huge.
        const std::uint32_t deleted = meta->num_deleted_docs();
        const std::uint32_t num_docs = deleted < meta->max_doc ? meta->max_doc - deleted : 0;
        // A segment exactly at the limit still takes part. Larger ones are left out entirely, so
        // their deletes cannot force a merge either.
        if (num_docs <= max_docs) sorted.push_back(meta);
    }
    // The order follows max_doc, deletes included, while the levels below compare live documents,
    // so the sizes seen by the loop need not fall steadily.
    std::ranges::stable_sort(sorted, std::ranges::greater{}, [](const auto* m) { return m->max_doc; });
    if (sorted.empty()) return {};

    struct Level {
        std::vector<const segment::InnerSegmentMeta*> members;
    };
    std::vector<Level> levels;
    double current = std::numeric_limits<double>::max();
    bool first = true;
    double level_key = 0;
    for (const segment::InnerSegmentMeta* meta : sorted) {
        const std::uint32_t deleted = meta->num_deleted_docs();
        const std::uint32_t num_docs = deleted < meta->max_doc ? meta->max_doc - deleted : 0;
        const double size = std::log2(static_cast<double>(std::max(num_docs, m_min_layer_size)));
        // The bound is measured from the size that opened the level. With the default 0.75, 100000
        // documents (16.61) open a level that reaches down to 15.86: 60000 (15.87) still join it,
        // 50000 (15.61) open the next one.
        if (size < current - m_level_log_size) current = size;
        if (first || current != level_key) levels.emplace_back();
        first = false;
        level_key = current;
        levels.back().members.push_back(meta);
    }

    std::vector<MergeCandidate> candidates;
    for (const Level& level : levels) {
        const bool deletes_force = std::ranges::any_of(level.members, [&](const auto* m) {
            const float ratio = m->max_doc == 0 ? 0.0f
                                                : static_cast<float>(m->num_deleted_docs()) /
                                                      static_cast<float>(m->max_doc);
            return ratio > m_del_docs_ratio_before_merge;
        });
        // Forcing ignores the minimum count, so a level of one segment can be a candidate by
        // itself. With the ratio set to 0.2, 30 deletes in 100 documents (0.3) are enough.
        if (level.members.size() < m_min_num_segments && !deletes_force) continue;
        MergeCandidate candidate;
        candidate.segment_ids.reserve(level.members.size());
        for (const auto* m : level.members) candidate.segment_ids.push_back(m->segment_id);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

}  // namespace fendra::indexer
