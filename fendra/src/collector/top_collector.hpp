#pragma once
// TopFieldCollector<T>: the best documents of a search by the first value of a fast field instead of the score,
// ascending or descending, with the limit and offset of the TopScoreCollector it is made from
// (TopScoreCollector::order_by_fast_field). It runs the same two phases over the same TopNBuffer: per segment every
// matching alive document is pushed with its value, then the segments' lists are merged in segment order.
//
// Order of the values: ascending or descending by value; for f64 every NaN after every number, whichever the
// direction; a document without a value (none in the column, or a segment without the column) after every document
// with one. Ties, NaNs among themselves and missing values among themselves rank by ascending address.
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "fendra-columnar/src/value.hpp"
#include "fendra/src/core/doc_address.hpp"
#include "fendra/src/error/fendra_error.hpp"

namespace fendra {

class SegmentReader;
class Weight;

enum class FieldOrder : std::uint8_t { Asc, Desc };

// The fast-field value types a result list may be ordered by.
template <typename T>
concept FastFieldValue = std::same_as<T, std::uint64_t> || std::same_as<T, std::int64_t> || std::same_as<T, double> ||
                         std::same_as<T, columnar::DateTime> || std::same_as<T, bool>;

// A value ranks before another, in one direction (a strict weak order, NaN and missing values included).
template <FastFieldValue T>
[[nodiscard]] bool field_value_before(const std::optional<T>& a, const std::optional<T>& b, FieldOrder order) noexcept {
    if (!a) return false;
    if (!b) return true;
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(*a)) return false;
        if (std::isnan(*b)) return true;
    }
    return order == FieldOrder::Asc ? *a < *b : *b < *a;
}

template <FastFieldValue T>
struct FieldDoc {
    std::optional<T> value;  // none: the document has no value in the field
    DocAddress address;
    friend bool operator==(const FieldDoc&, const FieldDoc&) = default;
};

template <FastFieldValue T>
class TopFieldCollector {
public:
    using Fruit = std::vector<FieldDoc<T>>;
    using Result = std::vector<FieldDoc<T>>;

    // The limit was checked by the TopScoreCollector this comes from.
    TopFieldCollector(std::string field_name, FieldOrder order, std::size_t limit, std::size_t offset)
        : m_field_name(std::move(field_name)), m_order(order), m_limit(limit), m_offset(offset) {}

    [[nodiscard]] const std::string& field_name() const noexcept { return m_field_name; }
    [[nodiscard]] FieldOrder order() const noexcept { return m_order; }

    // The segment's best limit + offset documents. A field the schema does not declare fast is the fast-field
    // readers' InvalidArgument error; a column of another type than T reads as no value.
    [[nodiscard]] FendraResult<Fruit> collect_from_segment(const Weight& weight, std::uint32_t segment_ord,
                                                           const SegmentReader& reader) const;
    [[nodiscard]] FendraResult<Result> merge_segment_results(std::vector<Fruit> fruits) const;

private:
    std::string m_field_name;
    FieldOrder m_order;
    std::size_t m_limit;
    std::size_t m_offset;
};

extern template class TopFieldCollector<std::uint64_t>;
extern template class TopFieldCollector<std::int64_t>;
extern template class TopFieldCollector<double>;
extern template class TopFieldCollector<columnar::DateTime>;
extern template class TopFieldCollector<bool>;

}  // namespace fendra
