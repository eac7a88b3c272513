#pragma once
// The fast-field paths of a range query: the field's column is scanned batch by batch and the term dictionary is
// never touched. FastFieldRangeWeight reads u64, i64, f64, bool and date columns in their order-preserving u64
// mapping (the same one their terms use, so the bounds' bytes compare as the column's values);
// IpColumnRangeWeight reads IP-address columns as 128-bit numbers. Every matching document scores the boost.
#include <cstdint>
#include <string>

#include "fendra-columnar/src/value.hpp"
#include "fendra/src/query/range_query/bound.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

class FastFieldRangeWeight final : public Weight {
public:
    FastFieldRangeWeight(std::string field, Bound<std::uint64_t> lower, Bound<std::uint64_t> upper)
        : m_field(std::move(field)), m_lower(lower), m_upper(upper) {}

    // The empty scorer when the segment has no such column or the range holds no value of it.
    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override;
    // "Const" with value 1 for a matching document.
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;

private:
    std::string m_field;
    Bound<std::uint64_t> m_lower;
    Bound<std::uint64_t> m_upper;
};

class IpColumnRangeWeight final : public Weight {
public:
    IpColumnRangeWeight(std::string field, Bound<u128> lower, Bound<u128> upper)
        : m_field(std::move(field)), m_lower(lower), m_upper(upper) {}

    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override;
    // "Const" with value 1 for a matching document.
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;

private:
    std::string m_field;
    Bound<u128> m_lower;
    Bound<u128> m_upper;
};

}  // namespace fendra
