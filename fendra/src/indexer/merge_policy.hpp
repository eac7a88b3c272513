#pragma once
// Merge policies: which groups of segments the segment updater merges in the background. It asks after every new
// segment, every commit and every finished merge, handing over the segments that are free to merge (committed and
// uncommitted ones in separate calls, since the two are never merged together).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fendra/src/segment/segment_id.hpp"
#include "fendra/src/segment/segment_meta.hpp"

namespace fendra::indexer {

// The segments to merge together, in the policy's order.
struct MergeCandidate {
    std::vector<segment::SegmentId> segment_ids;
    friend bool operator==(const MergeCandidate&, const MergeCandidate&) = default;
};

class MergePolicy {
public:
    virtual ~MergePolicy() = default;
    [[nodiscard]] virtual std::string debug() const = 0;
    // Called on the segment updater's thread; a policy keeps no state between calls.
    [[nodiscard]] virtual std::vector<MergeCandidate> compute_merge_candidates(
        std::span<const segment::SegmentMeta> segments) const = 0;
};

// Groups segments into levels of similar size on a base-2 logarithmic scale and merges a level once it holds
// enough segments. Segments under `min_layer_size` live documents count as that size, so many tiny segments fall
// into one level and are merged early instead of forming many small levels.
class LogMergePolicy final : public MergePolicy {
public:
    static constexpr std::size_t kDefaultMinNumSegments = 8;
    static constexpr std::size_t kDefaultMaxDocsBeforeMerge = 10'000'000;
    static constexpr std::uint32_t kDefaultMinLayerSize = 10'000;
    static constexpr double kDefaultLevelLogSize = 0.75;
    // A deleted fraction cannot exceed 1, so by default deletes never force a merge.
    static constexpr float kDefaultDelDocsRatioBeforeMerge = 1.0f;

    // "LogMergePolicy { min_num_segments: 8, max_docs_before_merge: 10000000, ... }", fields in declaration order.
    [[nodiscard]] std::string debug() const override;
    [[nodiscard]] std::vector<MergeCandidate> compute_merge_candidates(
        std::span<const segment::SegmentMeta> segments) const override;

    void set_min_num_segments(std::size_t v) noexcept { m_min_num_segments = v; }
    void set_max_docs_before_merge(std::size_t v) noexcept { m_max_docs_before_merge = v; }
    void set_min_layer_size(std::uint32_t v) noexcept { m_min_layer_size = v; }
    void set_level_log_size(double v) noexcept { m_level_log_size = v; }
    // A ratio outside [0, 1] makes no sense; it is kept as given (above 1 never triggers, below 0 always does).
    void set_del_docs_ratio_before_merge(float v) noexcept { m_del_docs_ratio_before_merge = v; }

    [[nodiscard]] std::size_t min_num_segments() const noexcept { return m_min_num_segments; }
    [[nodiscard]] std::size_t max_docs_before_merge() const noexcept { return m_max_docs_before_merge; }
    [[nodiscard]] std::uint32_t min_layer_size() const noexcept { return m_min_layer_size; }
    [[nodiscard]] double level_log_size() const noexcept { return m_level_log_size; }
    [[nodiscard]] float del_docs_ratio_before_merge() const noexcept { return m_del_docs_ratio_before_merge; }

private:
    std::size_t m_min_num_segments = kDefaultMinNumSegments;
    std::size_t m_max_docs_before_merge = kDefaultMaxDocsBeforeMerge;
    std::uint32_t m_min_layer_size = kDefaultMinLayerSize;
    double m_level_log_size = kDefaultLevelLogSize;
    float m_del_docs_ratio_before_merge = kDefaultDelDocsRatioBeforeMerge;
};

// Never merges: for writers whose user merges explicitly, and for tests that need the segments to stay apart.
class NoMergePolicy final : public MergePolicy {
public:
    [[nodiscard]] std::string debug() const override { return "NoMergePolicy"; }
    [[nodiscard]] std::vector<MergeCandidate> compute_merge_candidates(
        std::span<const segment::SegmentMeta>) const override {
        return {};
    }
};

}  // namespace fendra::indexer
