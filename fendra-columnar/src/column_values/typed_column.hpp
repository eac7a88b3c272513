#pragma once
// The typed codec columns (a codec reader joined with the value map of one type), the coerced views through which a
// numerical column is read as another numerical type, and the to-u64 views the merge reads source values through.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "fendra-columnar/src/column_values/column_values.hpp"
#include "fendra-columnar/src/column_values/u64_based/readers.hpp"
#include "fendra-columnar/src/value.hpp"

namespace fendra::columnar {

template <typename Reader, typename T>
class CodecColumn final : public ColumnValuesBase<CodecColumn<Reader, T>, T> {
public:
    explicit CodecColumn(Reader reader) noexcept : m_reader(std::move(reader)) {}

    [[nodiscard]] T get_val(std::uint32_t row) const final { return ValueMapping<T>::from_u64(m_reader.get(row)); }
    // Typed bounds become stored bounds; the maps are increasing, so comparing stored numbers is comparing values.
    void row_ids_in_value_range(T low, T high, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions) const final {
        m_reader.rows_in_range(ValueMapping<T>::to_u64(low), ValueMapping<T>::to_u64(high), start, end, positions);
    }
    [[nodiscard]] T min_val() const final { return ValueMapping<T>::from_u64(m_reader.stats().min_value); }
    [[nodiscard]] T max_val() const final { return ValueMapping<T>::from_u64(m_reader.stats().max_value); }
    [[nodiscard]] std::uint32_t val_count() const final { return m_reader.stats().num_rows; }
    [[nodiscard]] const Reader& reader() const noexcept { return m_reader; }

private:
    Reader m_reader;
};

// Reads the values of a source through Conv: Conv::forward(S) -> T (non-decreasing) and Conv::backward(T) -> S for
// range bounds. Min and max are the source's, converted forward.
template <typename S, typename T, typename Conv>
class MappedColumnValues final : public ColumnValuesBase<MappedColumnValues<S, T, Conv>, T> {
public:
    explicit MappedColumnValues(ColumnValuesPtr<S> source) noexcept : m_source(std::move(source)) {}

    [[nodiscard]] T get_val(std::uint32_t row) const final { return Conv::forward(m_source->get_val(row)); }
    void row_ids_in_value_range(T low, T high, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions) const final {
        m_source->row_ids_in_value_range(Conv::backward(low), Conv::backward(high), start, end, positions);
    }
    [[nodiscard]] T min_val() const final { return Conv::forward(m_source->min_val()); }
    [[nodiscard]] T max_val() const final { return Conv::forward(m_source->max_val()); }
    [[nodiscard]] std::uint32_t val_count() const final { return m_source->val_count(); }

private:
    ColumnValuesPtr<S> m_source;
};

// f64 bounds onto an integer type I whose largest value is 2^N - 1 (static_cast<double>(max) is exactly 2^N).
struct F64Bound {
    // Smallest I >= x; none when every I is below x.
    template <typename I>
    static std::optional<I> ceil_to(double x) noexcept {
        const double c = std::ceil(x);
        if (c >= static_cast<double>(std::numeric_limits<I>::max())) return std::nullopt;
        if (c <= static_cast<double>(std::numeric_limits<I>::lowest())) return std::numeric_limits<I>::lowest();
        return static_cast<I>(c);
    }
    // Largest I <= x; none when every I is above x.
    template <typename I>
    static std::optional<I> floor_to(double x) noexcept {
        const double f = std::floor(x);
        if (f >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
        if (f < static_cast<double>(std::numeric_limits<I>::lowest())) return std::nullopt;
        return static_cast<I>(f);
    }
};

// An integer column read as f64. Values convert to the nearest double. Range bounds: the low bound rounds up and the
// high bound rounds down, so a row matches exactly when its integer lies in the f64 range; a NaN bound, or a range
// holding no integer, selects no row (positions untouched).
template <typename I>
class IntAsF64Column final : public ColumnValuesBase<IntAsF64Column<I>, double> {
public:
    explicit IntAsF64Column(ColumnValuesPtr<I> source) noexcept : m_source(std::move(source)) {}

    [[nodiscard]] double get_val(std::uint32_t row) const final { return static_cast<double>(m_source->get_val(row)); }
    void row_ids_in_value_range(double low, double high, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions) const final {
        if (std::isnan(low) || std::isnan(high)) return;
        const auto lo = F64Bound::ceil_to<I>(low);
        const auto hi = F64Bound::floor_to<I>(high);
        if (!lo || !hi || *lo > *hi) return;
        m_source->row_ids_in_value_range(*lo, *hi, start, end, positions);
    }
    [[nodiscard]] double min_val() const final { return static_cast<double>(m_source->min_val()); }
    [[nodiscard]] double max_val() const final { return static_cast<double>(m_source->max_val()); }
    [[nodiscard]] std::uint32_t val_count() const final { return m_source->val_count(); }

private:
    ColumnValuesPtr<I> m_source;
};

struct SameBitsU64AsI64 {
    static std::int64_t forward(std::uint64_t v) noexcept { return static_cast<std::int64_t>(v); }
    static std::uint64_t backward(std::int64_t v) noexcept { return static_cast<std::uint64_t>(v); }
};
struct SameBitsI64AsU64 {
    static std::uint64_t forward(std::int64_t v) noexcept { return static_cast<std::uint64_t>(v); }
    static std::int64_t backward(std::uint64_t v) noexcept { return static_cast<std::int64_t>(v); }
};
// A u64 column whose maximum is at most 2^63 - 1, read as i64. Only built under that condition; a negative bound
// would wrap to a huge u64, so the view clamps low bounds at 0 and gives nothing for a negative high bound.
class U64AsI64Column final : public ColumnValuesBase<U64AsI64Column, std::int64_t> {
public:
    explicit U64AsI64Column(ColumnValuesPtr<std::uint64_t> source) noexcept : m_source(std::move(source)) {}
    [[nodiscard]] std::int64_t get_val(std::uint32_t row) const final { return static_cast<std::int64_t>(m_source->get_val(row)); }
    void row_ids_in_value_range(std::int64_t low, std::int64_t high, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions) const final {
        if (high < 0 || low > high) return;
        m_source->row_ids_in_value_range(static_cast<std::uint64_t>(low < 0 ? 0 : low), static_cast<std::uint64_t>(high),
                                         start, end, positions);
    }
    [[nodiscard]] std::int64_t min_val() const final { return static_cast<std::int64_t>(m_source->min_val()); }
    [[nodiscard]] std::int64_t max_val() const final { return static_cast<std::int64_t>(m_source->max_val()); }
    [[nodiscard]] std::uint32_t val_count() const final { return m_source->val_count(); }

private:
    ColumnValuesPtr<std::uint64_t> m_source;
};
// An i64 column whose minimum is at least 0, read as u64; a high bound past 2^63 - 1 is clamped there.
class I64AsU64Column final : public ColumnValuesBase<I64AsU64Column, std::uint64_t> {
public:
    explicit I64AsU64Column(ColumnValuesPtr<std::int64_t> source) noexcept : m_source(std::move(source)) {}
    [[nodiscard]] std::uint64_t get_val(std::uint32_t row) const final { return static_cast<std::uint64_t>(m_source->get_val(row)); }
    void row_ids_in_value_range(std::uint64_t low, std::uint64_t high, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions) const final {
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (low > kMax || low > high) return;
        m_source->row_ids_in_value_range(static_cast<std::int64_t>(low), static_cast<std::int64_t>(high > kMax ? kMax : high),
                                         start, end, positions);
    }
    [[nodiscard]] std::uint64_t min_val() const final { return static_cast<std::uint64_t>(m_source->min_val()); }
    [[nodiscard]] std::uint64_t max_val() const final { return static_cast<std::uint64_t>(m_source->max_val()); }
    [[nodiscard]] std::uint32_t val_count() const final { return m_source->val_count(); }

private:
    ColumnValuesPtr<std::int64_t> m_source;
};

// The to-u64 views: typed values read as the stored numbers (forward = T to stored, backward = stored to T).
template <typename T>
struct ToStoredU64 {
    static std::uint64_t forward(T v) noexcept { return ValueMapping<T>::to_u64(v); }
    static T backward(std::uint64_t v) noexcept { return ValueMapping<T>::from_u64(v); }
};
template <typename T>
using ToU64Column = MappedColumnValues<T, std::uint64_t, ToStoredU64<T>>;

template <typename T>
[[nodiscard]] ColumnValuesPtr<std::uint64_t> to_u64_view(ColumnValuesPtr<T> source) {
    if constexpr (std::is_same_v<T, std::uint64_t>) {
        return source;
    } else {
        return std::make_shared<ToU64Column<T>>(std::move(source));
    }
}

// Opens [code u8][payload] as the typed values of T. "Failed to read codec type" for empty bytes or a code of 3+.
template <typename T>
[[nodiscard]] IoResult<ColumnValuesPtr<T>> open_column_values(SharedBytes bytes);

}  // namespace fendra::columnar
