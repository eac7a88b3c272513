/*
 * Checks a range query against the schema and picks how it will be answered. weight() looks up the
 * field, insists that its type is the query's, then either decodes the byte bounds into numbers
 * for a column scan or passes them on unchanged to a term-dictionary weight. On the column path,
 * bounds of a wrong length are reported here, before a scorer is made. The rest renders the query
 * as text.
 */
#include "fendra/src/query/range_query/range_query.hpp"

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/vint.hpp"
#include "fendra/src/query/range_query/fast_field_range_weight.hpp"
#include "fendra/src/query/range_query/range_weight.hpp"

namespace fendra {

std::string byte_bound_debug(const ByteBound& bound) {
    if (bound.kind == BoundKind::Unbounded) return "Unbounded";
    std::string out = bound.kind == BoundKind::Included ? "Included([" : "Excluded([";
    for (std::size_t i = 0; i < bound.value.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(bound.value[i]);
    }
    return out + "])";
}

std::string RangeQuery::debug() const {
    return "RangeQuery { field: " + debug_quoted(m_field) + ", value_type: " +
           std::string(term_type_name(m_value_type)) + ", lower_bound: " + byte_bound_debug(m_lower) +
           ", upper_bound: " + byte_bound_debug(m_upper) +
           ", limit: " + (m_limit ? "Some(" + std::to_string(*m_limit) + ")" : std::string("None")) + " }";
}

namespace {

bool takes_fast_path(TermType t) {
    switch (t) {
        case TermType::U64:
        case TermType::I64:
        case TermType::F64:
        case TermType::Bool:
        case TermType::Date:
        case TermType::IpAddr: return true;
        default: return false;
    }
}

// Big-endian: the bytes 0, 0, 0, 0, 0, 0, 1, 2 give 1 * 256 + 2 = 258. Reads b[0] to b[7]
// unchecked, so the caller must have made sure of 8 bytes; later bytes are ignored.
std::uint64_t load_u64_be(std::span<const std::uint8_t> b) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | b[i];
    return v;
}

// Decodes one bound and keeps its kind. An unbounded end returns before the length test, as its
// value carries no meaning. The length test must come before convert, because the converters do
// not check the size themselves.
template <typename N, typename Convert>
FendraResult<Bound<N>> convert_bound(const ByteBound& b, const std::string& field, std::size_t need, bool exact,
                                     Convert convert) {
    if (b.kind == BoundKind::Unbounded) return Bound<N>::unbounded();
    if (exact ? b.value.size() != need : b.value.size() < need)
        return std::unexpected(FendraError::invalid_argument(
            "Range bound of field " + debug_quoted(field) + " holds " + std::to_string(b.value.size()) +
            " bytes; " + (exact ? "exactly " : "at least ") + std::to_string(need) + " are needed"));
    return Bound<N>{b.kind, convert(std::span<const std::uint8_t>(b.value))};
}

}  // namespace

FendraResult<std::unique_ptr<Weight>> RangeQuery::weight(const ScoringContext& context) const {
    const Schema& schema = context.schema();
    const std::optional<Field> field = schema.field_by_name(m_field);
    if (!field) return std::unexpected(FendraError::field_not_found(m_field));
    const FieldType& type = schema.entry(*field).field_type();
    // The bounds are bare value bytes without a type code, so a mismatch let through here could
    // have them read as another type's values.
    if (type.term_type() != m_value_type)
        return std::unexpected(FendraError::schema_error(
            "Create a range query of the type " + std::string(term_type_name(m_value_type)) +
            ", when the field given was of type " + std::string(term_type_name(type.term_type()))));
    if (type.is_fast() && takes_fast_path(m_value_type)) {
        if (m_value_type == TermType::IpAddr) {
            // Shifts in every byte it is given; the exact length of 16 asked for below fills the
            // 128 bits, so none is shifted out.
            const auto to_u128 = [](std::span<const std::uint8_t> b) {
                u128 v = 0;
                for (const std::uint8_t byte : b) v = (v << 8) | byte;
                return v;
            };
            auto lower = convert_bound<u128>(m_lower, m_field, 16, true, to_u128);
            if (!lower) return std::unexpected(std::move(lower).error());
            auto upper = convert_bound<u128>(m_upper, m_field, 16, true, to_u128);
            if (!upper) return std::unexpected(std::move(upper).error());
            return std::make_unique<IpColumnRangeWeight>(m_field, *lower, *upper);
        }
        // The term encoding of these types is the order-preserving u64 mapping the columns store.
        auto lower = convert_bound<std::uint64_t>(m_lower, m_field, 8, false, load_u64_be);
        if (!lower) return std::unexpected(std::move(lower).error());
        auto upper = convert_bound<std::uint64_t>(m_upper, m_field, 8, false, load_u64_be);
        if (!upper) return std::unexpected(std::move(upper).error());
        return std::make_unique<FastFieldRangeWeight>(m_field, *lower, *upper);
    }
    // Reached by fields that are not fast and by types such as text; the bounds stay bytes here
    // and their length is not checked.
    return std::make_unique<RangeWeight>(m_field, m_lower, m_upper, m_limit);
}

}  // namespace fendra
