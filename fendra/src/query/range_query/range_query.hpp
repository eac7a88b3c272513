#pragma once
// RangeQuery: the documents of one field whose value lies between two bounds. Bound to a searcher it answers over
// the field's fast-field column when the field is fast and its values are numbers, dates or IP addresses
// (FastFieldRangeWeight, IpColumnRangeWeight), else over the field's term dictionary (RangeWeight). Every matching
// document scores the boost.
#include <cstdint>
#include <optional>
#include <string>

#include "fendra/src/query/query.hpp"
#include "fendra/src/query/range_query/bound.hpp"
#include "fendra/src/schema/field_type.hpp"

namespace fendra {

class RangeQuery final : public Query {
public:
    // field: the schema field's name; bounds: the serialised values of terms of the field (the term bytes after
    // the field id and the type code); limit: at most this many terms have their postings read (term-dictionary
    // path only).
    RangeQuery(std::string field, TermType value_type, ByteBound lower_bound, ByteBound upper_bound,
               std::optional<std::uint64_t> limit = std::nullopt)
        : m_field(std::move(field)),
          m_value_type(value_type),
          m_lower(std::move(lower_bound)),
          m_upper(std::move(upper_bound)),
          m_limit(limit) {}

    [[nodiscard]] const std::string& field() const noexcept { return m_field; }
    [[nodiscard]] TermType value_type() const noexcept { return m_value_type; }
    [[nodiscard]] const ByteBound& lower_bound() const noexcept { return m_lower; }
    [[nodiscard]] const ByteBound& upper_bound() const noexcept { return m_upper; }
    [[nodiscard]] std::optional<std::uint64_t> limit() const noexcept { return m_limit; }

    [[nodiscard]] std::unique_ptr<Query> box_clone() const override { return std::make_unique<RangeQuery>(*this); }
    // "RangeQuery { field: \"n\", value_type: U64, lower_bound: Included([0, ...]), upper_bound: Unbounded,
    // limit: None }".
    [[nodiscard]] std::string debug() const override;
    // The field's lookup error (FieldNotFound); SchemaError "Create a range query of the type U64, when the field
    // given was of type I64" for a type that is not the field's; InvalidArgument for a fast-path bound of the wrong
    // length (16 bytes for IP addresses, at least 8 for the others).
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext& context) const override;

private:
    std::string m_field;
    TermType m_value_type;
    ByteBound m_lower;
    ByteBound m_upper;
    std::optional<std::uint64_t> m_limit;
};

}  // namespace fendra
