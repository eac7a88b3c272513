#pragma once
// RangeWeight: a range answered over the field's term dictionary. Every term between the bounds (at most `limit` of
// them) has its documents read, without frequencies or positions, into one bit set of the segment; every matching
// document scores the boost. Serves text, bytes, facet and JSON fields, and any field that is not fast.
#include <cstdint>
#include <optional>
#include <string>

#include "fendra/src/query/range_query/bound.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

class RangeWeight final : public Weight {
public:
    // Bounds over term value bytes (a term's bytes after its field id and type code).
    RangeWeight(std::string field, ByteBound lower, ByteBound upper, std::optional<std::uint64_t> limit)
        : m_field(std::move(field)), m_lower(std::move(lower)), m_upper(std::move(upper)), m_limit(limit) {}

    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override;
    // "RangeQuery" with value 1 for a matching document.
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;

private:
    std::string m_field;
    ByteBound m_lower;
    ByteBound m_upper;
    std::optional<std::uint64_t> m_limit;
};

// Shared by the three range weights: the scorer with boost 1 sought to doc, "does not match" unless it lands there.
[[nodiscard]] FendraResult<Explanation> explain_constant_match(const Weight& weight, const SegmentReader& reader,
                                                               DocId doc, const char* description);

}  // namespace fendra
